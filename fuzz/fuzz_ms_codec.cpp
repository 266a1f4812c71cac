// libFuzzer harness for the lobby datagram codec. Any bytes may arrive from
// any address: parsing never fails hard, and whatever a record keeps of a
// session's "fulldetails" makes a "server" datagram of at most 1,400 bytes
// that every browser reads back to the same values.

#include "fuzzcheck.h"
#include "mscodec.h"
#include "separators.h"
#include "wiretext.h"

#include <cstddef>
#include <cstdint>

namespace {

bool hasControl(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    for (const Qt::CaseSensitivity sensitivity : { Qt::CaseInsensitive, Qt::CaseSensitive }) {
        const ms::Received received = ms::parse(bytes, sensitivity);
        if (!received.ok())
            continue;
        FUZZ_REQUIRE(received.fields.size() >= 2);
        FUZZ_REQUIRE(received.fields.at(0) == ms::SecurityText);
        FUZZ_REQUIRE(size <= size_t(ms::MaxDatagramBytes));
    }

    // The same bytes as the fields of a "fulldetails", whatever their size.
    QStringList fields = wire::toText(bytes).split(sep::ListSep);
    while (fields.size() < ms::MinFullDetailsFields)
        fields.append(QString());
    const std::optional<ms::FullDetails> details = ms::parseFullDetails(fields);
    FUZZ_REQUIRE(details.has_value());
    FUZZ_REQUIRE(details->players.size() <= ms::MaxPlayerEntries);
    for (const QString *text : { &details->serverName, &details->serverHost, &details->version,
                                 &details->modTC, &details->map })
        FUZZ_REQUIRE(!hasControl(*text));

    ms::MasterServer record;
    record.UID = QStringLiteral("32767-32767");
    record.LobbyID = QStringLiteral("32767");
    record.IPAddress = QStringLiteral("255.255.255.255");
    ms::applyFullDetails(record, *details);
    const QByteArray server = ms::datagram(ms::Command::Server, ms::serverArguments(record));
    FUZZ_REQUIRE(server.size() <= 1400);

    const ms::Received back = ms::parse(server, Qt::CaseSensitive);
    FUZZ_REQUIRE(back.ok());
    FUZZ_REQUIRE(back.command == ms::Command::Server);
    const ms::ServerListing listing = ms::parseServer(back.fields);
    FUZZ_REQUIRE(listing.uid == record.UID);
    FUZZ_REQUIRE(listing.serverName == record.ServerName);
    FUZZ_REQUIRE(listing.serverHost == record.ServerHost);
    FUZZ_REQUIRE(listing.map == record.Map);
    FUZZ_REQUIRE(listing.entries.size() == details->players.size());
    for (qsizetype i = 0; i < listing.entries.size(); ++i) {
        FUZZ_REQUIRE(listing.entries.at(i).name == details->players.at(i).name);
        FUZZ_REQUIRE(listing.entries.at(i).location == details->players.at(i).location);
    }
    return 0;
}
