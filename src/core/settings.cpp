/*
 * Typed getters and setters over the settings store. Each setting is a Key made of a section and a
 * name, and is read and written as text through ReadSetting and WriteSetting; numbers and flags
 * are parsed and range-checked here. Per-port settings sit in arrays of four keys indexed by a
 * 0-based port, while the stored default port is 1-based. Setters that write several keys open a
 * store::Batch, write, commit, and report the first write failure ahead of the commit's result.
 * The section keys themselves are created and deleted through modRegistry.
 */
#include "settings.h"

#include "modregistry.h"
#include "settingsstore.h"

#include <QDir>

#include <array>

namespace settings {

namespace {

// The four subkeys of the settings root: the only place they are named.
enum class Section { Game, Network, Player, Session };

QString sectionName(Section section)
{
    // Each name is the last part of a section's key path, so changing one here moves every setting
    // of that section. The empty return after the switch is reached only for a value outside the
    // enum.
    switch (section) {
    case Section::Game:
        return QStringLiteral("Game");
    case Section::Network:
        return QStringLiteral("Network");
    case Section::Player:
        return QStringLiteral("Player");
    case Section::Session:
        return QStringLiteral("Session");
    }
    return {};
}

struct Key
{
    Section section;
    const char16_t *name;
};

QString read(const Key &key)
{
    // The key's name is turned into the string ReadSetting takes, and whatever it returns for a
    // missing value is passed through unchanged.
    return ReadSetting(sectionName(key.section), QString::fromUtf16(key.name));
}

Result write(const Key &key, const QString &value)
{
    return { WriteSetting(sectionName(key.section), QString::fromUtf16(key.name), value) };
}

QString flag(bool on)
{
    // Flags are stored as "1" or "0". The flag readers below compare the text with "1" exactly, so
    // any other text reads as off.
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A whole number from the store, or nothing when the text is not one.
std::optional<qint64> number(const Key &key)
{
    bool ok = false;
    // Spaces around the text are dropped before parsing, so " 4 " reads as 4. An empty text or
    // "4x" yields nothing.
    const qint64 value = read(key).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// These names are the stored names, so renaming one here leaves values written under the old name
// unread.
constexpr Key kSetup { Section::Game, u"VLSetup" };
constexpr Key kDefaultPort { Section::Game, u"DefaultPort" };
constexpr Key kInstallPath { Section::Game, u"InstallPath" };
constexpr Key kVersion { Section::Game, u"VLVersion" };
constexpr Key kLastRun { Section::Game, u"LastRun" };
// The three arrays of four are indexed by the same 0-based port, so their entries must stay in the
// same port order.
constexpr std::array<Key, 4> kExePaths { Key { Section::Game, u"R_ExePath" },
                                         Key { Section::Game, u"J_ExePath" },
                                         Key { Section::Game, u"E_ExePath" },
                                         Key { Section::Game, u"X_ExePath" } };
constexpr std::array<Key, 4> kModPaths { Key { Section::Game, u"R_ModPath" },
                                         Key { Section::Game, u"J_ModPath" },
                                         Key { Section::Game, u"E_ModPath" },
                                         Key { Section::Game, u"X_ModPath" } };
constexpr std::array<Key, 4> kUsesPort { Key { Section::Game, u"IUseR" },
                                         Key { Section::Game, u"IUseJ" },
                                         Key { Section::Game, u"IUseE" },
                                         Key { Section::Game, u"IUseX" } };
constexpr Key kMapPath { Section::Game, u"MapPath" };
constexpr Key kEnableHRP { Section::Game, u"EnableHRP" };
constexpr Key kHRP1 { Section::Game, u"HRP_Path1" };
constexpr Key kHRP2 { Section::Game, u"HRP_Path2" };
constexpr Key kStoredIPs { Section::Game, u"StoredIPs" };
constexpr Key kAutoCloseDownloads { Section::Game, u"AutoCloseDownloads" };

constexpr Key kNetworkType { Section::Network, u"NetworkType" };
constexpr Key kBandwidth { Section::Network, u"Bandwidth" };
constexpr Key kWanIP { Section::Network, u"WanIP" };
constexpr Key kWanPort { Section::Network, u"WanPort" };
constexpr Key kLanIP { Section::Network, u"LanIP" };
constexpr Key kLanPort { Section::Network, u"LanPort" };
constexpr Key kDirectoryURL { Section::Network, u"DirectoryURL" };

constexpr Key kPlayerName { Section::Player, u"PlayerName" };
constexpr Key kFullName { Section::Player, u"FullName" };
constexpr Key kLocation { Section::Player, u"Location" };
constexpr Key kAge { Section::Player, u"Age" };
constexpr Key kEmail { Section::Player, u"EmailAddress" };
constexpr Key kWebsite { Section::Player, u"Website" };
constexpr Key kComments { Section::Player, u"Comments" };
constexpr Key kOtherNames { Section::Player, u"OtherNames" };
constexpr Key kOtherOldNames { Section::Player, u"OtherOldNames" };

constexpr Key kFontName { Section::Session, u"FontName" };
constexpr Key kFontSize { Section::Session, u"FontSize" };
constexpr Key kFontStyle { Section::Session, u"FontStyle" };
constexpr Key kFontColour { Section::Session, u"FontColour" };
constexpr Key kHostName { Section::Session, u"HostName" };
constexpr Key kHostNames { Section::Session, u"HostNames" };

constexpr int kDefaultAge = 18;

// The only check before indexing the four-key arrays. Every per-port accessor calls it, so a port
// outside 0-3 never indexes an array.
bool validPort(int port)
{
    return port >= 0 && port < 4;
}

QString sectionPath(Section section)
{
    // Example: the settings root, a backslash, then "Network".
    return modRegistry::SettingsRoot + u'\\' + sectionName(section);
}

constexpr std::array<Section, 4> kSections { Section::Game, Section::Network, Section::Player,
                                             Section::Session };

// The first failure of several writes, or success.
Result firstFailure(std::initializer_list<Result> results)
{
    // Every write in the list has already run before this loop, so all are attempted even after
    // one fails. Only the first failure is returned.
    for (const Result &result : results) {
        if (!result.ok())
            return result;
    }
    return {};
}

} // namespace

QString location()
{
#ifdef Q_OS_WIN
    // On Windows, the default store file is reported as the registry path under HKEY_CURRENT_USER.
    // Any other file, and every other platform, gets the file path with native separators.
    if (store::filePath() == store::defaultFilePath())
        return u"HKEY_CURRENT_USER\\" + modRegistry::SettingsRoot;
#endif
    return QDir::toNativeSeparators(store::filePath());
}

Result writeFirstRunDefaults(const QString &installPath, const QString &version, const QDate &today)
{
    using modRegistry::CreateKey;
    using modRegistry::Root;
    // The batch is created before any write, so every write below falls within it and is saved by
    // its commit.
    store::Batch batch;
    // Parent keys are created from the top down, each before its children, and then one key for
    // each section.
    CreateKey(Root::CurrentUser, QStringLiteral("Software\\Tarnwick"));
    CreateKey(Root::CurrentUser, QStringLiteral("Software\\Tarnwick\\Velkor"));
    CreateKey(Root::CurrentUser, modRegistry::SettingsRoot);
    for (const Section section : kSections)
        CreateKey(Root::CurrentUser, sectionPath(section));

    // The values are written as text. LastRun is set six days before the given date, in ISO
    // yyyy-MM-dd form.
    const Result written = firstFailure({
        write(kFontName, QStringLiteral("Arial")),
        write(kFontSize, QStringLiteral("10")),
        write(kFontColour, QStringLiteral("16777215")),
        write(kFontStyle, QStringLiteral("1")),
        write(kLocation, QStringLiteral("183")),
        write(kAge, QString::number(kDefaultAge)),
        write(kBandwidth, QStringLiteral("256")),
        write(kNetworkType, QStringLiteral("1")),
        write(kDefaultPort, QStringLiteral("1")),
        write(kInstallPath, installPath),
        write(kVersion, version),
        write(kLastRun, today.addDays(-6).toString(Qt::ISODate)),
    });
    const Result saved { batch.commit() };
    // The commit runs even when a write failed, but the write failure is what the caller sees.
    return written.ok() ? saved : written;
}

bool removeAll()
{
    using modRegistry::Root;
    // Session, Game, Network, Player: a key goes only once it has no
    // subkeys, so the root comes last.
    for (const Section section :
         { Section::Session, Section::Game, Section::Network, Section::Player })
        modRegistry::DeleteKey(Root::CurrentUser, sectionPath(section));
    // The root is deleted after its section keys.
    modRegistry::DeleteKey(Root::CurrentUser, modRegistry::SettingsRoot);
    // Success means no section key can still be opened. The root itself is not checked.
    for (const Section section : kSections) {
        if (modRegistry::OpenKeyPath(Root::CurrentUser, sectionPath(section)).isOpen)
            return false;
    }
    return true;
}

bool setupComplete()
{
    // Only the exact text "1" counts, so " 1" or "01" read as not set up.
    return read(kSetup) == u"1";
}

Result setSetupComplete()
{
    return write(kSetup, QStringLiteral("1"));
}

QString defaultPortText()
{
    return read(kDefaultPort);
}

int defaultPort()
{
    // Callers index arrays of four ports with this.
    const std::optional<qint64> port = number(kDefaultPort);
    // The store holds 1 to 4, and this returns 0 to 3. A missing, unparsable or out-of-range value
    // falls back to 0: "3" gives 2, "7" gives 0.
    return port && *port >= 1 && *port <= 4 ? int(*port - 1) : 0;
}

std::optional<int> exactDefaultPort()
{
    const QString text = read(kDefaultPort);
    // Stricter than defaultPort: the text must be one character from '1' to '4'. Example: "4"
    // gives 3, while " 3" or "03" give nothing instead of a fallback.
    if (text.size() == 1 && text.at(0) >= u'1' && text.at(0) <= u'4')
        return text.at(0).unicode() - u'1';
    return std::nullopt;
}

Result setDefaultPort(int port)
{
    if (!validPort(port))
        return { store::InvalidParameter };
    // The 0-based port is stored 1-based, so 2 is written as "3".
    return write(kDefaultPort, QString::number(port + 1));
}

QString exePath(int port)
{
    // An out-of-range port reads as an empty text without touching the store.
    return validPort(port) ? read(kExePaths[std::size_t(port)]) : QString();
}

Result setExePath(int port, const QString &path)
{
    // An out-of-range port is refused with InvalidParameter, and nothing is written.
    if (!validPort(port))
        return { store::InvalidParameter };
    return write(kExePaths[std::size_t(port)], path);
}

QString modPath(int port)
{
    return validPort(port) ? read(kModPaths[std::size_t(port)]) : QString();
}

Result setModPath(int port, const QString &path)
{
    if (!validPort(port))
        return { store::InvalidParameter };
    return write(kModPaths[std::size_t(port)], path);
}

QString usesPortText(int port)
{
    return validPort(port) ? read(kUsesPort[std::size_t(port)]) : QString();
}

bool usesPort(int port)
{
    if (!validPort(port))
        return false;
    const std::optional<qint64> value = number(kUsesPort[std::size_t(port)]);
    // The stored text is parsed as a number, so "01" and " 1 " count as on here, unlike the flag
    // readers that compare text.
    return value && *value == 1;
}

Result setUsesPort(int port, bool used)
{
    if (!validPort(port))
        return { store::InvalidParameter };
    return write(kUsesPort[std::size_t(port)], flag(used));
}

QString mapPath()
{
    return read(kMapPath);
}

Result setMapPath(const QString &path)
{
    return write(kMapPath, path);
}

bool autoCloseDownloads()
{
    // An exact text comparison: " 1" reads as off.
    return read(kAutoCloseDownloads) == u"1";
}

Result setAutoCloseDownloads(bool autoClose)
{
    return write(kAutoCloseDownloads, flag(autoClose));
}

QString hrpEnabledText()
{
    return read(kEnableHRP);
}

bool hrpEnabled()
{
    return read(kEnableHRP) == u"1";
}

Result setHrpEnabled(bool enabled)
{
    return write(kEnableHRP, flag(enabled));
}

QString hrpPack1()
{
    return read(kHRP1);
}

QString hrpPack2()
{
    return read(kHRP2);
}

Result setHrpPacks(const QString &first, const QString &second)
{
    store::Batch batch;
    // The two pack paths are saved together in one batch, and a failed write is reported ahead of
    // the commit's result.
    const Result written = firstFailure({ write(kHRP1, first), write(kHRP2, second) });
    const Result saved { batch.commit() };
    return written.ok() ? saved : written;
}

QString lastRun()
{
    return read(kLastRun);
}

Result setLastRun(const QDate &date)
{
    // The same ISO form that writeFirstRunDefaults writes.
    return write(kLastRun, date.toString(Qt::ISODate));
}

QString storedHosts()
{
    return read(kStoredIPs);
}

Result setStoredHosts(const QString &list)
{
    return write(kStoredIPs, list);
}

QString networkTypeText()
{
    return read(kNetworkType);
}

quint8 networkType()
{
    const std::optional<qint64> type = number(kNetworkType);
    // A value that is unparsable or outside 0-255 reads as 0; for example, "300" gives 0.
    return type && *type >= 0 && *type <= 255 ? quint8(*type) : quint8(0);
}

Result setNetworkType(int type)
{
    // Not range-checked here; networkType later reads anything outside 0-255 as 0.
    return write(kNetworkType, QString::number(type));
}

qint16 bandwidth()
{
    const std::optional<qint64> value = number(kBandwidth);
    // A value outside the qint16 range reads as 0; for example, "40000" gives 0.
    return value && *value >= INT16_MIN && *value <= INT16_MAX ? qint16(*value) : qint16(0);
}

QString wanIP()
{
    return read(kWanIP);
}

Result setWanIP(const QString &address)
{
    return write(kWanIP, address);
}

QString wanPort()
{
    return read(kWanPort);
}

Result setWanPort(const QString &port)
{
    return write(kWanPort, port);
}

QString lanIP()
{
    return read(kLanIP);
}

Result setLanIP(const QString &address)
{
    return write(kLanIP, address);
}

QString lanPort()
{
    return read(kLanPort);
}

Result setLanPort(const QString &port)
{
    return write(kLanPort, port);
}

QString directoryURL()
{
    // Trimmed, so a value of only spaces counts as empty and DirectoryBaseURL falls through to the
    // environment.
    return read(kDirectoryURL).trimmed();
}

QString playerName()
{
    return read(kPlayerName);
}

Result setPlayerName(const QString &name)
{
    return write(kPlayerName, name);
}

QString fullName()
{
    return read(kFullName);
}

Result setFullName(const QString &name)
{
    return write(kFullName, name);
}

QString countryText()
{
    return read(kLocation);
}

int country(int count)
{
    const std::optional<qint64> index = number(kLocation);
    // count is the number of entries the caller can show. An unparsable value, or one outside 0 to
    // count-1, gives -1; for example, "5" with a count of 3 gives -1.
    return index && *index >= 0 && *index < count ? int(*index) : -1;
}

Result setCountry(int index)
{
    return write(kLocation, QString::number(index));
}

QString ageText()
{
    return read(kAge);
}

std::optional<quint8> age()
{
    const std::optional<qint64> value = number(kAge);
    // Returns nothing for a missing, unparsable or out-of-range age, so the caller can tell a bad
    // stored age from a valid one.
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return quint8(*value);
}

Result setAge(const QString &age)
{
    // Written as given, unchecked; age() applies the 0-255 range when reading.
    return write(kAge, age);
}

Result repairAge()
{
    // Writes kDefaultAge, the same value writeFirstRunDefaults uses.
    return write(kAge, QString::number(kDefaultAge));
}

QString emailAddress()
{
    return read(kEmail);
}

Result setEmailAddress(const QString &address)
{
    return write(kEmail, address);
}

QString website()
{
    return read(kWebsite);
}

Result setWebsite(const QString &address)
{
    return write(kWebsite, address);
}

QString comments()
{
    return read(kComments);
}

Result setComments(const QString &text)
{
    return write(kComments, text);
}

QString otherNames()
{
    return read(kOtherNames);
}

QString otherOldNames()
{
    return read(kOtherOldNames);
}

Result setOtherNames(const QString &shown, const QString &setAside)
{
    // The shown and set-aside name lists are saved together in one batch.
    store::Batch batch;
    const Result written
        = firstFailure({ write(kOtherNames, shown), write(kOtherOldNames, setAside) });
    const Result saved { batch.commit() };
    return written.ok() ? saved : written;
}

QString fontName()
{
    return read(kFontName);
}

QString fontSize()
{
    return read(kFontSize);
}

QString fontStyle()
{
    return read(kFontStyle);
}

QString fontColour()
{
    return read(kFontColour);
}

Result setChatFont(const QString &name, int style, int size, qint64 colour)
{
    store::Batch batch;
    // Style, size and colour are written as decimal text, and the font getters above return that
    // text as stored.
    const Result written = firstFailure(
        { write(kFontName, name), write(kFontStyle, QString::number(style)),
          write(kFontSize, QString::number(size)), write(kFontColour, QString::number(colour)) });
    const Result saved { batch.commit() };
    return written.ok() ? saved : written;
}

QString hostName()
{
    return read(kHostName);
}

Result setHostName(const QString &name)
{
    return write(kHostName, name);
}

QString hostNames()
{
    return read(kHostNames);
}

Result setHostNames(const QString &list)
{
    return write(kHostNames, list);
}

} // namespace settings
