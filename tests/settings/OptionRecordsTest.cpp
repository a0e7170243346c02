// The option records over the four real stores: the user's registry profile, an ini file, an
// SQLite site document and a PostgreSQL site database.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <syslog.h>

#include <functional>
#include <map>
#include <memory>

#include "Database/QDBParameterStore.h"
#include "backend/ParameterStore.h"
#include "platform/AppProfile.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/RunState.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "settings/CategoryOption.h"
#include "settings/Options.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::TempDir;

// Puts every option record through the same tests on four kinds of store. StoreTest hides the
// differences: Save and Load go through the record, while Raw and SetRaw go round it to the stored
// value, so a test can see what was really written or plant a value of its own. SetUp points the
// user profile and the secret key at a temporary folder before any record is used, and TearDown
// takes this back. For the round trip, Samples supplies filled records and Dump turns a record
// into a map that can be compared. The plain tests after that cover text forms, colours, file URLs
// and the check of the settings file's version.
enum class StoreKind { Registry, Ini, SQLite, PostgreSQL };

// The enum value is the index, so the names have to stand in the order of StoreKind. They become
// part of the test names and must be unique and free of blanks.
std::string StoreName(const testing::TestParamInfo<StoreKind>& info) {
    static const char* const kNames[] = {"Registry", "Ini", "SQLite", "PostgreSQL"};
    return kNames[static_cast<int>(info.param)];
}

// Every value a record writes, with sealed values opened, so two records can be compared.
class DumpStore : public IParameterStore {
public:
    // Keyed by "section/key". An empty optional records a null value, which differs from an empty
    // text.
    std::map<std::string, std::optional<std::string>> values;
    bool SetParameter(const std::string& s, const std::string& k, const char* v) override {
        std::optional<std::string> value = v ? std::optional<std::string>(v) : std::nullopt;
        // Sealed values are opened so that the comparison is about the secret and not about its
        // sealed form. The prefix keeps a sealed password different from the same text stored
        // plainly.
        if (value && IsProtectedSecret(*value)) value = "sealed:" + UnprotectSecret(*value, LegacySecretForm::Plain);
        values[s + "/" + k] = value;
        return true;
    }
    // Nothing written is read back. The store answers with the caller's default, as an empty one
    // would.
    std::optional<std::string> GetParameter(const std::string&, const std::string&, const char* d) override {
        return d ? std::optional<std::string>(d) : std::nullopt;
    }
    // Values go straight into the map, so a batch has nothing to hold back or commit and both
    // calls simply report success.
    bool BeginParameterBatch() override { return true; }
    bool EndParameterBatch(bool) override { return true; }
};

// Runs the record's own database save into a DumpStore, so a field counts in a comparison when the
// record really writes it. The path is empty because the store is passed directly.
std::map<std::string, std::optional<std::string>> Dump(CSaveOptions& record) {
    DumpStore dump;
    record.Exchange(CSaveOptions::kSaveDatabase, std::string(), &dump);
    return dump.values;
}

// One store: save and load a record, and read or write one raw value.
class StoreTest : public testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        setenv("PERNOLY_USER_DIR", m_dir.File("user").c_str(), 1);
        SetSecretKeyPath(m_dir.File("secret.key"));
        m_ini = m_dir.File("options.ini");
        if (IsDatabase()) {
            const Engine engine = GetParam() == StoreKind::SQLite ? Engine::SQLite : Engine::PostgreSQL;
            REQUIRE_ENGINE(engine);
            m_site = std::make_unique<test::SiteDatabase>(engine);
            ASSERT_TRUE(m_site->Open());
            m_store = std::make_unique<CQDBParameterStore>(m_site->Db());
        }
        // Installed last, so that m_log starts without messages from opening the database. The
        // sink captures this, so TearDown has to remove it before the object goes.
        SetLogSink([this](int, const std::string& text) { m_log.push_back(text); });
    }
    void TearDown() override {
        SetLogSink(nullptr);
        // The parameter store was built on the site's database, so it is released before the site.
        m_store.reset();
        m_site.reset();
        SetSecretKeyPath("");
        unsetenv("PERNOLY_USER_DIR");
    }

    bool IsDatabase() const { return GetParam() == StoreKind::SQLite || GetParam() == StoreKind::PostgreSQL; }

    // The two engines share the default branch, as they differ just in the database behind
    // m_store. The database save reports success, which is asserted here.
    void Save(CSaveOptions& record) {
        switch (GetParam()) {
            case StoreKind::Registry: record.SaveToRegistry(); break;
            case StoreKind::Ini: record.SaveToFile(m_ini); break;
            default: ASSERT_TRUE(record.SaveToDatabase(*m_store)); break;
        }
    }
    void Load(CSaveOptions& record) {
        switch (GetParam()) {
            case StoreKind::Registry: record.LoadFromRegistry(); break;
            case StoreKind::Ini: record.LoadFromFile(m_ini); break;
            default: record.LoadFromDatabase(*m_store); break;
        }
    }
    // Reads one stored value without the record. No value means that the key is absent, and an
    // empty text means that it is there and empty; several tests depend on this difference.
    std::optional<std::string> Raw(const std::string& section, const std::string& key) {
        switch (GetParam()) {
            case StoreKind::Registry: {
                auto value = CRegistryStore::Read(RegistryRoot::CurrentUser, ProfileSectionKey(section), key);
                if (!value) return std::nullopt;
                // Numbers sit in the registry as unsigned 32-bit values. The cast gives them back
                // their sign: -4 is held as 0xFFFFFFFC and has to read "-4", as in the text
                // stores, and not "4294967292".
                return value->type == RegistryType::Dword ? std::to_string(static_cast<int32_t>(value->dword))
                                                          : value->text;
            }
            case StoreKind::Ini:
                // Reading with "" as the default cannot tell a missing key from an empty one. The
                // key list is searched first, and without regard to case, so that an absent key
                // gives no value.
                for (const std::string& k : GetPrivateProfileKeys(section, m_ini))
                    if (EqualsNoCase(k, key)) return GetPrivateProfileString(section, key, "", 4096, m_ini);
                return std::nullopt;
            default:
                return m_store->GetParameter(section, key, nullptr);
        }
    }
    void SetRaw(const std::string& section, const std::string& key, const std::string& value) {
        switch (GetParam()) {
            case StoreKind::Registry: WriteProfileString(section, key, &value); break;
            case StoreKind::Ini: WritePrivateProfileString(section, key, value, m_ini); break;
            default: m_store->SetParameter(section, key, value.c_str()); break;
        }
    }
    // The registry keeps integers in a type of their own, while the ini file and the databases
    // hold them as text. This writes the form that belongs to the store.
    void SetRawInt(const std::string& section, const std::string& key, int32_t value) {
        if (GetParam() == StoreKind::Registry) {
            WriteProfileInt(section, key, value);
        } else {
            SetRaw(section, key, std::to_string(value));
        }
    }
    // The whole store as text: the profile file, the ini file or every option row.
    std::string Everything() {
        // For the two databases the result is an empty text, and a search in it would find nothing
        // whatever was stored. Callers check IsDatabase() first.
        switch (GetParam()) {
            case StoreKind::Registry: return test::ReadFile(m_dir.File("user/registry-user.reg"));
            case StoreKind::Ini: return test::ReadFile(m_ini);
            default: return {};
        }
    }

    // Declared first and so destroyed last, after the site and the store that may still use files
    // in the folder.
    TempDir m_dir;
    std::string m_ini;
    std::unique_ptr<test::SiteDatabase> m_site;
    std::unique_ptr<CQDBParameterStore> m_store;
    std::vector<std::string> m_log;
};

// A record with every field away from its default, and the fields the ini modes do not keep.
struct Sample {
    // Returns a new record with its defaults. The round trip calls it for the saved and for the
    // loaded record, and once more for the expected defaults when a record ignores the ini modes.
    std::function<std::unique_ptr<CSaveOptions>()> make;
    // Receives the base type and casts down without a check, so it has to belong to the same class
    // that make creates.
    std::function<void(CSaveOptions&)> fill;
    bool iniKeeps = true;  // false: the record ignores the ini modes
};

std::vector<Sample> Samples() {
    std::vector<Sample> s;
    s.push_back({[] { return std::make_unique<CSearchOption>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<CSearchOption&>(r);
                     // The negative limit checks that the sign survives in each store.
                     o.SetLimit(17), o.SetExternLimit(-4), o.SetRobots(1), o.SetCookies(1), o.SetAll(1);
                     o.SetDir(1), o.SetViewSize(9), o.SetRoot("/srv/www"), o.SetIndex("default.html");
                 }});
    s.push_back({[] { return std::make_unique<CConnectionOption>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<CConnectionOption&>(r);
                     // The value lies above the signed range, where it would read as -16, so it
                     // has to come back as unsigned.
                     o.SetTimeout(3600), o.SetConnNum(0xFFFFFFF0u), o.SetUseAuth(1);
                     // Each string holds a two-byte UTF-8 letter, quotes and a semicolon,
                     // characters that could upset an SQL statement or an ini line if they were
                     // not handled.
                     for (int i = 0; i < CConnectionOption::kStringCount; ++i)
                         o.SetString(i, ("c\xC3\xA9 '" + std::to_string(i) + "';").c_str());
                 }});
    s.push_back({[] { return std::make_unique<CProxyOption>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<CProxyOption&>(r);
                     o.SetViaProxy(2), o.SetType(1), o.SetSameProxy(1), o.SetNoProxy(1), o.SetProxyAuth(1);
                     for (int i = 0; i < CProxyOption::kStringCount; ++i) o.SetString(i, ("p" + std::to_string(i)).c_str());
                     // The empty entry in the middle shows whether a list keeps its gaps.
                     o.SetBypassList({"a", "", "*.b.example"});
                 }});
    s.push_back({[] { return std::make_unique<CFtpOption>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<CFtpOption&>(r);
                     o.SetMode(3), o.SetUserID("anon"), o.SetPassword("ftp secret");
                 }});
    s.push_back({[] { return std::make_unique<CExtractorOption>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<CExtractorOption&>(r);
                     o.SetMeta(0), o.SetKey(0), o.SetUser(0), o.SetPrecision(17);
                 }});
    s.push_back({[] { return std::make_unique<CIndexAppletColors>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<CIndexAppletColors&>(r);
                     o.SetBckg(0x102030), o.SetListBckg(0xFFFFFFFF), o.SetListText(1), o.SetLabelText(0x00FF00);
                     o.SetTargetFrame("main"), o.SetOnePageOnly(1);
                 }});
    s.push_back({[] { return std::make_unique<CPublishOption>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<CPublishOption&>(r);
                     // The kind is not one of the stored fields but chooses the section, so the
                     // reading record has to be given 5 as well.
                     o.SetKind(5), o.SetType(1);
                     for (int i = 0; i < CPublishOption::kStringCount; ++i) o.SetString(i, ("u" + std::to_string(i)).c_str());
                 }});
    s.push_back({[] { return std::make_unique<COptions>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<COptions&>(r);
                     // The password inside the Dsn makes this text a secret, this time with its
                     // key in lower case.
                     o.SetWhatsNew(0), o.SetChannel(0), o.SetEnable(2), o.SetDsn("DSN=site;Uid=u;pwd=dsn secret");
                 }});
    s.push_back({[] { return std::make_unique<CCategoryOption>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<CCategoryOption&>(r);
                     o.SetWelcome(0), o.SetIndexCgi(1), o.SetTreeJava(0), o.SetChannel(0);
                 }});
    s.push_back({[] { return std::make_unique<CFilterOption>(); },
                 [](CSaveOptions& r) {
                     auto& o = static_cast<CFilterOption&>(r);
                     o.ExcludeList() = {"http://x/private/", ""};
                     o.IncludeList() = {"http://x/private/ok/"};
                     o.DomainList() = {"x", "www.x"};
                 },
                 false});
    return s;
}

// The slash counts as one of the nine characters, so the key has to be exactly "Password" and not
// merely end in it. The size is tested first because substr would throw if the subtraction wrapped
// round on a shorter key.
bool IsPasswordKey(const std::string& key) { return key.size() >= 9 && key.substr(key.size() - 9) == "/Password"; }

// Saves a filled record, loads it into a new one and compares the two dumps. For the ini store the
// expected dump is first reduced to what that file keeps.
TEST_P(StoreTest, EveryRecordRoundTrips) {
    for (Sample& sample : Samples()) {
        auto saved = sample.make();
        sample.fill(*saved);
        Save(*saved);
        auto loaded = sample.make();
        // Without the kind the load would look in another section and find nothing there.
        if (auto* publish = dynamic_cast<CPublishOption*>(loaded.get())) {
            publish->SetKind(5);
        }
        Load(*loaded);
        auto expected = Dump(*saved);
        if (GetParam() == StoreKind::Ini) {
            // A record that ignores the ini modes comes back with its defaults, so a new record is
            // what is expected.
            if (!sample.iniKeeps) expected = Dump(*sample.make());
            // An ini file keeps no password (the loaded record keeps the one it had: none) and
            // no bypass list.
            for (auto it = expected.begin(); it != expected.end();) {
                // The key itself stays in the map with no value, because Dump also records fields
                // that are null.
                if (IsPasswordKey(it->first)) it->second.reset();
                if (it->first == "ProxyOptions/ListCount") it->second = "0";
                // Erasing invalidates the iterator, so the loop goes on from the one that erase
                // returns. The search with rfind at position 0 is a test for the prefix.
                it = it->first.rfind("ProxyList/", 0) == 0 ? expected.erase(it) : std::next(it);
            }
        }
        // The class name in the message tells which record failed, since all of them share this
        // line.
        EXPECT_EQ(Dump(*loaded), expected) << saved->GetRuntimeClass().className;
        EXPECT_STREQ(saved->GetRuntimeClass().baseClassName, "CSaveOptions");
    }
}

// Separates three states of a stored text: absent reads as the field's default, empty reads as
// null, and anything else reads as it stands. Index has the default "index.htm" and Root has none.
TEST_P(StoreTest, TextsWithoutValueAreAbsentAndReadTheirDefault) {
    CSearchOption saved;
    saved.SetRoot(nullptr);
    saved.SetIndex(nullptr);
    Save(saved);
    EXPECT_EQ(Raw("SearchOptions", "Index"), std::nullopt);
    EXPECT_EQ(Raw("SearchOptions", "Root"), std::nullopt);
    EXPECT_EQ(Raw("SearchOptions", "Limit"), "5");
    CSearchOption loaded;
    // The old text has to be replaced by null, so an absent key resets the field and does not
    // leave it alone.
    loaded.SetRoot("stale");
    Load(loaded);
    EXPECT_STREQ(loaded.GetIndex(), "index.htm");
    EXPECT_EQ(loaded.GetRoot(), nullptr);

    // An empty stored value reads as no text.
    SetRaw("SearchOptions", "Root", "");
    // Index now reads as null and not as "index.htm", because the default applies to an absent key
    // alone.
    SetRaw("SearchOptions", "Index", "");
    Load(loaded);
    EXPECT_EQ(loaded.GetRoot(), nullptr);
    EXPECT_EQ(loaded.GetIndex(), nullptr);
}

// In a list an empty text is a real entry, unlike the empty value of a single field. All three
// positions come back and are counted.
TEST_P(StoreTest, EmptyListValuesAreEntries) {
    CProxyOption proxy;
    proxy.SetBypassList({"", "a", ""});
    Save(proxy);
    if (GetParam() == StoreKind::Ini) {
        // The bypass list lives in the registry and the database only.
        EXPECT_EQ(Raw("ProxyList", "0"), std::nullopt);
        return;
    }
    // The explicit optional makes this a check for a key that is present and empty; an absent key
    // would not match it.
    EXPECT_EQ(Raw("ProxyList", "0"), std::optional<std::string>(""));
    CProxyOption loaded;
    Load(loaded);
    EXPECT_EQ(loaded.GetBypassList(), (std::vector<std::string>{"", "a", ""}));
    EXPECT_EQ(loaded.GetListCount(), 3);
}

// Sets one password in every record that has one and looks at the stored form. The registry and
// the databases must hold it sealed. The ini file drops the Password keys but keeps the Dsn, which
// then has to be sealed there too.
TEST_P(StoreTest, PasswordsAreNeverStoredInTheClear) {
    const std::string clear = "Tr0ub4dor&3";
    CConnectionOption connection;
    connection.SetString(CConnectionOption::kPassword, clear.c_str());
    CProxyOption proxy;
    proxy.SetString(CProxyOption::kPassword, clear.c_str());
    CFtpOption ftp;
    ftp.SetPassword(clear.c_str());
    CPublishOption publish;
    // Kind 2 leads to the section PublishOptions_Channel that the table names.
    publish.SetKind(2);
    publish.SetString(CPublishOption::kPassword, clear.c_str());
    COptions options;
    options.SetDsn(("DSN=x;PWD=" + clear).c_str());
    // The table points at the local records above, which live until the test ends.
    const struct {
        CSaveOptions* record;
        std::string section, key;
    } rows[] = {{&connection, "ConnectionOptions", "Password"},
                {&proxy, "ProxyOptions", "Password"},
                {&ftp, "FtpOptions", "Password"},
                {&publish, "PublishOptions_Channel", "Password"},
                {&options, "OdbcOptions", "Dsn"}};
    if (GetParam() == StoreKind::Ini) {
        // A password key already in the file goes on every write.
        for (const auto& row : rows) {
            // The Dsn is left out because the ini file does keep that key.
            if (row.key == "Password") SetRaw(row.section, row.key, "old");
        }
    }
    for (const auto& row : rows) {
        Save(*row.record);
        const auto stored = Raw(row.section, row.key);
        if (GetParam() == StoreKind::Ini && row.key == "Password") {
            EXPECT_EQ(stored, std::nullopt) << row.section;
            continue;
        }
        ASSERT_TRUE(stored) << row.section;
        EXPECT_TRUE(IsProtectedSecret(*stored)) << row.section << ": " << *stored;
    }
    // Searches the whole file, so a copy of the password under some other key would be found as
    // well.
    if (!IsDatabase()) {
        EXPECT_EQ(Everything().find(clear), std::string::npos);
    }

    // A Dsn without a password stays plain, as earlier versions wrote it.
    options.SetDsn("DSN=plain;UID=u");
    Save(options);
    EXPECT_EQ(Raw("OdbcOptions", "Dsn"), "DSN=plain;UID=u");
    // Cleared first, so the text checked next must have come from the store.
    options.SetDsn(nullptr);
    Load(options);
    EXPECT_STREQ(options.GetDsn(), "DSN=plain;UID=u");
}

// Covers forms that a current save does not write: plain Base64 and a value sealed under another
// key. The ini file reads no password at all, so there the record must keep the one it had.
TEST_P(StoreTest, OlderAndForeignPasswordForms) {
    if (GetParam() == StoreKind::Ini) {
        // An ini read leaves the password as it was.
        SetRaw("FtpOptions", "Password", Base64Encode("old"));
        CFtpOption ftp;
        ftp.SetPassword("kept");
        Load(ftp);
        EXPECT_STREQ(ftp.GetPassword(), "kept");
        return;
    }
    // A value without the seal's marker is taken as Base64 and decoded, so passwords stored in
    // that form can still be read.
    SetRaw("FtpOptions", "Password", Base64Encode("legacy pass"));
    CFtpOption ftp;
    Load(ftp);
    EXPECT_STREQ(ftp.GetPassword(), "legacy pass");

    // Sealed under another key: read as empty, logged with the notice of its cause.
    ftp.SetPassword("sealed elsewhere");
    // The key is changed for the save alone and then set back, so the load meets a value that it
    // cannot open.
    SetSecretKeyPath(m_dir.File("other.key"));
    Save(ftp);
    SetSecretKeyPath(m_dir.File("secret.key"));
    // Clears what was logged so far, so that the two lines counted below belong to this load.
    m_log.clear();
    CFtpOption loaded;
    // The load has to overwrite this with null. Keeping it would hide that the stored password
    // could not be read.
    loaded.SetPassword("x");
    Load(loaded);
    EXPECT_EQ(loaded.GetPassword(), nullptr);
    // Fatal, because the next line reads the second entry.
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_EQ(m_log[1].find("The stored passwords cannot be read: "), 0u) << m_log[1];
    // Neither line may carry the password, not even when it is the subject of the message.
    for (const std::string& line : m_log) EXPECT_EQ(line.find("sealed elsewhere"), std::string::npos);

    // A Dsn without the marker is read as it stands (never as Base64).
    SetRaw("OdbcOptions", "Dsn", "DSN=abcd");
    COptions options;
    Load(options);
    EXPECT_STREQ(options.GetDsn(), "DSN=abcd");
}

// Every kind writes a type of its own, kind + 10, so the number found in a section tells which
// kind wrote it last: 14 comes from kind 4 and 12 from kind 2.
TEST_P(StoreTest, PublishSectionPerKind) {
    CPublishOption publish;
    publish.SetString(CPublishOption::kHost, "ftp.example.com");
    // The order matters for the shared section: -1 writes 9 there at the start, and 8 replaces it
    // with 18 at the end.
    for (int kind = -1; kind <= 8; ++kind) {
        publish.SetType(kind + 10);
        if (IsDatabase()) {
            // SaveForKind takes the kind as an argument and leaves it set in the record, as the
            // check of GetKind() shows. The other stores need SetKind first.
            ASSERT_TRUE(publish.SaveForKind(m_site->Db(), kind));
        } else {
            publish.SetKind(kind);
            Save(publish);
        }
        EXPECT_EQ(publish.GetKind(), kind);
        EXPECT_EQ(Raw(CPublishOption::SectionForKind(kind), "Type"), std::to_string(kind + 10)) << kind;
    }
    // Kinds 8 and -1 share the plain section, which 8 wrote last; 4 has a section of its own.
    EXPECT_EQ(Raw("PublishOptions", "Type"), "18");
    EXPECT_EQ(Raw("PublishOptions_Rdf_Channel", "Type"), "14");
    EXPECT_EQ(Raw("PublishOptions_Channel", "Type"), "12");
    if (IsDatabase()) {
        CPublishOption loaded;
        // Loading by kind sets the kind too, so a new record needs no SetKind before it.
        loaded.LoadForKind(m_site->Db(), 4);
        EXPECT_EQ(loaded.GetType(), 14);
        EXPECT_EQ(loaded.GetKind(), 4);
        EXPECT_STREQ(loaded.GetString(CPublishOption::kHost), "ftp.example.com");
    }
}

// There are two sets of defaults. A new record has every switch on, but loading from an empty
// store turns the CGI index off, since that key alone has another default for reading.
TEST_P(StoreTest, CategorySwitchesAndTheCgiIndexDefault) {
    CCategoryOption fresh;
    for (int32_t v : {fresh.GetWelcome(), fresh.GetDB(), fresh.GetIndex(), fresh.GetIndexHtm(), fresh.GetIndexJava(),
                      fresh.GetIndexCgi(), fresh.GetTree(), fresh.GetTreeRdf(), fresh.GetTreeHtm(), fresh.GetTreeJava(),
                      fresh.GetNew(), fresh.GetChannel()})
        EXPECT_EQ(v, 1);
    // An empty store: every switch on but the CGI index.
    CCategoryOption loaded;
    Load(loaded);
    EXPECT_EQ(loaded.GetIndexCgi(), 0);
    EXPECT_EQ(loaded.GetWelcome(), 1);
    EXPECT_EQ(loaded.GetTreeJava(), 1);
    // Keys match without regard to case.
    SetRawInt("categoryoptions", "INDEXCGI", 1);
    SetRawInt("CATEGORYOPTIONS", "welcome", 0);
    Load(loaded);
    EXPECT_EQ(loaded.GetIndexCgi(), 1);
    EXPECT_EQ(loaded.GetWelcome(), 0);
}

// Follows the lists when they become shorter and shows where each is read from. The registry load
// takes all lists from the profile. A database load takes the scope lists from the database but
// the start addresses from the user's profile.
TEST_P(StoreTest, FilterListsShrinkAndStartUrlsComeFromTheProfile) {
    if (GetParam() == StoreKind::Ini) {
        CFilterOption filter;
        filter.ExcludeList() = {"x"};
        Save(filter);
        // The record ignores the ini modes entirely, so the save does not even create the file.
        EXPECT_FALSE(FileExists(m_ini));
        return;
    }
    CFilterOption filter;
    filter.ExcludeList() = {"e0", "e1", "e2"};
    filter.NewSearchList() = {"http://user:pw@a.example/", "http://b.example/", "http://c.example/"};
    filter.SearchList() = {"http://s:pw@s.example/x"};
    Save(filter);
    EXPECT_EQ(Raw("NewSearchList", "0"), "http://a.example/");
    EXPECT_EQ(Raw("SearchList", "0"), "http://s.example/x");
    filter.ExcludeList() = {"e0"};
    filter.NewSearchList() = {"http://d.example/"};
    Save(filter);
    // The count decides how much is read. With ListCount 1 the entries "1" and "2" of the longer
    // list are passed over.
    EXPECT_EQ(Raw("ExcludeList", "ListCount"), "1");
    EXPECT_EQ(Raw("ExcludeList", "2"), "e2");  // surplus kept, never read
    EXPECT_EQ(Raw("NewSearchList", "ListCount"), "1");
    // In the registry the surplus start addresses are deleted, unlike those of the exclude list,
    // so entries 1 and 2 must be gone.
    if (GetParam() == StoreKind::Registry) {
        EXPECT_EQ(Raw("NewSearchList", "1"), std::nullopt);
        EXPECT_EQ(Raw("NewSearchList", "2"), std::nullopt);
    }
    CFilterOption loaded;
    Load(loaded);
    EXPECT_EQ(loaded.ExcludeList(), std::vector<std::string>{"e0"});
    if (IsDatabase()) {
        // The scope lists are the database's; the start-URL lists the profile's.
        CFilterOption profile;
        profile.NewSearchList() = {"http://profile.example/"};
        profile.SearchList() = {"http://p1.example/", "http://p2.example/"};
        // Writes other start addresses to the profile even though the store under test is a
        // database, so that the next load shows which of the two it reads.
        profile.SaveToRegistry();
        Load(loaded);
        EXPECT_EQ(loaded.ExcludeList(), std::vector<std::string>{"e0"});
        EXPECT_EQ(loaded.NewSearchList(), std::vector<std::string>{"http://profile.example/"});
        EXPECT_EQ(loaded.SearchList(), (std::vector<std::string>{"http://p1.example/", "http://p2.example/"}));
    } else {
        EXPECT_EQ(loaded.NewSearchList(), std::vector<std::string>{"http://d.example/"});
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest,
                         testing::Values(StoreKind::Registry, StoreKind::Ini, StoreKind::SQLite,
                                         StoreKind::PostgreSQL),
                         StoreName);

// A semicolon or a line break splits the text, and a comma does so just when there is no
// semicolon: "a,b" gives two entries, while "a,b;c" gives "a,b" and "c". A separator at the end
// adds no empty entry.
TEST(ProxyTextTest, Table) {
    const struct {
        std::string input;
        bool noProxy;
        std::vector<std::string> entries;
        // The two texts treat an empty entry differently. {"a", "b", "", "c"} is shown as "a; b",
        // a line break and "c", while the bypass text leaves the empty entry out and gives
        // "a;b;c". The no-proxy switch puts "<local>" in front of the bypass text and does not
        // change what is shown.
        std::string shown, bypass;
    } rows[] = {
        {"a;", false, {"a"}, "a", "a"},
        {"a,b", false, {"a", "b"}, "a; b", "a;b"},
        {"a,b;c", false, {"a,b", "c"}, "a,b; c", "a,b;c"},
        {"a;b\nc", false, {"a", "b", "", "c"}, "a; b\r\nc", "a;b;c"},
        {"", true, {}, "", "<local>"},
        {"x;y", true, {"x", "y"}, "x; y", "<local>;x;y"},
    };
    for (const auto& row : rows) {
        CProxyOption proxy;
        proxy.SetNoProxy(row.noProxy ? 1 : 0);
        proxy.SetProxyListText(row.input);
        EXPECT_EQ(proxy.GetBypassList(), row.entries) << row.input;
        EXPECT_EQ(proxy.GetProxyListText(), row.shown) << row.input;
        EXPECT_EQ(proxy.GetBypassString(), row.bypass) << row.input;
    }
}

// An index outside the range reads as an empty text, and setting it does nothing. An unset text
// inside the range is null in the connection and publish records but empty in the proxy record, so
// callers cannot treat the three alike.
TEST(RecordGettersTest, IndexedTextsAndColours) {
    CConnectionOption connection;
    EXPECT_STREQ(connection.GetString(7), "");
    EXPECT_EQ(connection.GetString(CConnectionOption::kAgent), nullptr);
    connection.SetString(9, "ignored");
    CProxyOption proxy;
    EXPECT_STREQ(proxy.GetString(CProxyOption::kHTTPIp), "");
    EXPECT_STREQ(proxy.GetString(-1), "");
    CPublishOption publish;
    EXPECT_EQ(publish.GetKind(), -1);
    EXPECT_EQ(publish.GetString(CPublishOption::kHost), nullptr);
    EXPECT_STREQ(publish.GetString(5), "");
    CIndexAppletColors colors;
    EXPECT_EQ(colors.GetBckgRgb(), "192,192,192");
    // The lowest byte is red: 0x00332211 gives 0x11 = 17, 0x22 = 34 and 0x33 = 51. The next check
    // shows that the top byte is ignored.
    colors.SetLabelText(0x00332211);
    EXPECT_EQ(colors.GetLabelTextRgb(), "17,34,51");
    EXPECT_EQ(CIndexAppletColors::ColorToRgbText(0xFF0000FF), "255,0,0");
    // Creates the record by its class name alone, and the cast checks that the right type came
    // out.
    auto made = OptionRecordClasses().Create("CCategoryOption");
    ASSERT_TRUE(made);
    EXPECT_STREQ(dynamic_cast<CCategoryOption&>(*made).GetRuntimeClass().className, "CCategoryOption");
    EXPECT_EQ(GetGlobalOptions().GetWhatsNew(), 1);
    // Both calls have to give the same object, since the options are shared across the program.
    EXPECT_EQ(&GetGlobalOptions(), &GetGlobalOptions());
}

TEST(MakeFileUrlTest, PercentEncodedAbsolutePathsAndTheDefaultPage) {
    TempDir dir;
    // The default page is read from the user's profile, so the profile has to be an empty one for
    // "index.htm" to apply.
    setenv("PERNOLY_USER_DIR", dir.File("user").c_str(), 1);
    const struct {
        std::string path, url;
    } rows[] = {
        {"/home/u/a.htm", "file:///home/u/a.htm"},
        {"/home/u/my page.htm", "file:///home/u/my%20page.htm"},
        {"/x/#1.htm", "file:///x/%231.htm"},
        {"/x/caf\xC3\xA9.htm", "file:///x/caf%C3%A9.htm"},
        {"/x/./y/../z/", "file:///x/z/index.htm"},
    };
    for (const auto& row : rows) {
        std::string path = row.path;
        MakeFileUrl(path);
        EXPECT_EQ(path, row.url) << row.path;
    }
    CSearchOption search;
    search.SetIndex("start page.html");
    // A folder now has to end in the page stored here, with its blank encoded like the rest of the
    // path.
    search.SaveToRegistry();
    std::string folder = "/srv/";
    MakeFileUrl(folder);
    EXPECT_EQ(folder, "file:///srv/start%20page.html");
    std::string relative = "a b";
    MakeFileUrl(relative);
    // A relative path is completed to an absolute one that depends on where the test runs, so just
    // the beginning and the last six characters, "/a%20b", can be checked.
    EXPECT_EQ(relative.rfind("file:///", 0), 0u);
    EXPECT_EQ(relative.substr(relative.size() - 6), "/a%20b");
    unsetenv("PERNOLY_USER_DIR");
}

// Points the global run state at a temporary folder and catches messages from both channels, boxes
// and log. The run state is shared by the whole program, so TearDown has to put it back for later
// tests.
class ConfigVersionTest : public testing::Test {
protected:
    void SetUp() override {
        RunState().programFolder = m_dir.Path();
        RunState().settingsFile = m_dir.File("pernoly.ini");
        SetLogSink([this](int, const std::string& text) { m_log.push_back(text); });
    }
    void TearDown() override {
        SetLogSink(nullptr);
        SetMessageBoxHandler(nullptr);
        RunState().programFolder.clear();
        RunState().settingsFile = "pernoly.ini";
    }
    // Installed by the tests that expect boxes. The scheduled run leaves it out, since its
    // messages go to the log.
    void Boxes() {
        SetMessageBoxHandler([this](const std::string& text, const std::string&, unsigned flags) {
            m_boxes.push_back(text);
            // The mask 0xF0 keeps the icon bits of the flags, so the check does not depend on
            // which buttons the box has.
            EXPECT_EQ(flags & 0xF0, static_cast<unsigned>(MB_ICONEXCLAMATION));
            return IDOK;
        });
    }
    TempDir m_dir;
    std::vector<std::string> m_boxes, m_log;
};

TEST_F(ConfigVersionTest, CurrentFileMissingFileAndOldFile) {
    Boxes();
    COptions::CheckConfigVersion();  // no file: nothing
    test::WriteFile(m_dir.File("pernoly.ini"), "[VERSION]\nConfigVersion=100\n");
    COptions::CheckConfigVersion();
    EXPECT_TRUE(FileExists(m_dir.File("pernoly.ini")));
    EXPECT_TRUE(m_boxes.empty());

    test::WriteFile(m_dir.File("pernoly.ini"), "[Other]\nx=1\n");
    COptions::CheckConfigVersion();
    EXPECT_FALSE(FileExists(m_dir.File("pernoly.ini")));
    EXPECT_EQ(test::ReadFile(m_dir.File("pernoly.old")), "[Other]\nx=1\n");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], StringOf(143));
}

// Version 99 is old as well, but the name pernoly.old is already taken. Both files must stay as
// they are, and the box gives the reason for the failed rename.
TEST_F(ConfigVersionTest, AnEarlierOldFileIsNeverReplaced) {
    Boxes();
    test::WriteFile(m_dir.File("pernoly.ini"), "[VERSION]\nConfigVersion=99\n");
    test::WriteFile(m_dir.File("pernoly.old"), "older");
    COptions::CheckConfigVersion();
    EXPECT_TRUE(FileExists(m_dir.File("pernoly.ini")));
    EXPECT_EQ(test::ReadFile(m_dir.File("pernoly.old")), "older");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("could not be renamed to pernoly.old (File exists)"), std::string::npos) << m_boxes[0];
}

TEST_F(ConfigVersionTest, ScheduledRunLogsBothTexts) {
    RunState().scheduledRun = 1;
    // An empty file has no version and so counts as old. The first check renames it to
    // pernoly.old; the second file then finds that name taken, which produces the other message.
    test::WriteFile(m_dir.File("pernoly.ini"), "");
    COptions::CheckConfigVersion();
    test::WriteFile(m_dir.File("pernoly.ini"), "");
    COptions::CheckConfigVersion();
    // Reset before the first fatal assertion, because TearDown does not do it and a failure would
    // otherwise leave later tests in a scheduled run.
    RunState().scheduledRun = 0;
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_NE(m_log[0].find(StringOf(143)), std::string::npos);
    EXPECT_NE(m_log[1].find("could not be renamed"), std::string::npos);
}

}  // namespace
}  // namespace pernoly
