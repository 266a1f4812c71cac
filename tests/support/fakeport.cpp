// Stands in for a game port in tests. It records what it was started with
// (its working folder, its arguments and the "VLCfg.txt" it finds there)
// into "fakeport.record" in its working folder, then runs until a file
// "fakeport.quit" appears there (or two minutes pass), so that a test
// decides when the game ends.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::current_path();

    std::ostringstream record;
    record << "cwd " << hex(folder.string()) << '\n';
    record << "exe " << hex(argv[0]) << '\n';
    for (int i = 1; i < argc; ++i)
        record << "arg " << hex(argv[i]) << '\n';
    std::ifstream config(folder / "VLCfg.txt", std::ios::binary);
    if (config) {
        const std::string text((std::istreambuf_iterator<char>(config)),
                               std::istreambuf_iterator<char>());
        record << "cfg " << hex(text) << '\n';
    }

    // Written whole and then renamed, so that a test never reads half.
    const fs::path partial = folder / "fakeport.record.part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << record.str();
    }
    fs::rename(partial, folder / "fakeport.record");

    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(folder / "fakeport.quit") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
