/*
 * Turns the callbacks of the HTML lexer into reports to the checker. A start tag is looked up in a
 * static table and gets an action object, which gathers the attributes and is executed when the
 * tag closes. An action that wants the element's text then stays open until its end tag, the next
 * action that stays open, or the end of the page. Script text and form fields are gathered beside
 * this, in the parser's own members. Finished actions go back to a set of spares indexed by the
 * same class slots the table hands out, so table and parser must agree on the slot range.
 */
#include "backend/HtmlParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "backend/JSParser.h"
#include "backend/Matcher.h"
#include "backend/RefReporter.h"
#include "backend/TagActions.h"
#include "platform/ClassRegistry.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Rows without URL or description attributes: anchors and event handlers only.
#define PERNOLY_PLAIN_ROW(name) {name, 3, {}, {}, nullptr, 8, "CDefaultAction"}

// Row order carries no meaning for lookup, but the index of a row does: rowSlot is indexed by it.
// Names must start with an upper-case letter and stay under 32 characters, because both index the
// buckets unchecked. Flags 3 sets both bits described in CTagRow, 0 neither.
const CTagRow kTagRows[] = {
    PERNOLY_PLAIN_ROW("ABBR"), PERNOLY_PLAIN_ROW("ADDRESS"), PERNOLY_PLAIN_ROW("B"), PERNOLY_PLAIN_ROW("BASEFONT"),
    PERNOLY_PLAIN_ROW("BDO"), PERNOLY_PLAIN_ROW("BIG"), PERNOLY_PLAIN_ROW("BLINK"), PERNOLY_PLAIN_ROW("BR"),
    PERNOLY_PLAIN_ROW("CAPTION"), PERNOLY_PLAIN_ROW("CENTER"), PERNOLY_PLAIN_ROW("CITE"), PERNOLY_PLAIN_ROW("CODE"),
    PERNOLY_PLAIN_ROW("COL"), PERNOLY_PLAIN_ROW("COLGROUP"), PERNOLY_PLAIN_ROW("COMMENT"), PERNOLY_PLAIN_ROW("DD"),
    PERNOLY_PLAIN_ROW("DFN"), PERNOLY_PLAIN_ROW("DIR"), PERNOLY_PLAIN_ROW("DL"), PERNOLY_PLAIN_ROW("DT"),
    PERNOLY_PLAIN_ROW("EM"), PERNOLY_PLAIN_ROW("FIELDSET"), PERNOLY_PLAIN_ROW("FN"), PERNOLY_PLAIN_ROW("FONT"),
    PERNOLY_PLAIN_ROW("FRAMESET"), PERNOLY_PLAIN_ROW("H1"), PERNOLY_PLAIN_ROW("H2"), PERNOLY_PLAIN_ROW("H3"),
    PERNOLY_PLAIN_ROW("H4"), PERNOLY_PLAIN_ROW("H5"), PERNOLY_PLAIN_ROW("H6"), PERNOLY_PLAIN_ROW("HR"),
    PERNOLY_PLAIN_ROW("I"), PERNOLY_PLAIN_ROW("ISINDEX"), PERNOLY_PLAIN_ROW("KBD"), PERNOLY_PLAIN_ROW("LABEL"),
    PERNOLY_PLAIN_ROW("LEGEND"), PERNOLY_PLAIN_ROW("LI"), PERNOLY_PLAIN_ROW("LISTING"), PERNOLY_PLAIN_ROW("MAP"),
    PERNOLY_PLAIN_ROW("MARQUEE"), PERNOLY_PLAIN_ROW("MENU"), PERNOLY_PLAIN_ROW("MUTLICOL"),
    PERNOLY_PLAIN_ROW("NOBR"), PERNOLY_PLAIN_ROW("NOFRAMES"), PERNOLY_PLAIN_ROW("NOSCRIPT"), PERNOLY_PLAIN_ROW("OL"),
    PERNOLY_PLAIN_ROW("OPTGROUP"), PERNOLY_PLAIN_ROW("P"), PERNOLY_PLAIN_ROW("PLAINTEXT"), PERNOLY_PLAIN_ROW("PRE"),
    PERNOLY_PLAIN_ROW("S"), PERNOLY_PLAIN_ROW("SAMP"), PERNOLY_PLAIN_ROW("SMALL"), PERNOLY_PLAIN_ROW("STRIKE"),
    PERNOLY_PLAIN_ROW("STRONG"), PERNOLY_PLAIN_ROW("SUB"), PERNOLY_PLAIN_ROW("SUP"), PERNOLY_PLAIN_ROW("TBODY"),
    PERNOLY_PLAIN_ROW("TFOOT"), PERNOLY_PLAIN_ROW("THEAD"), PERNOLY_PLAIN_ROW("TR"), PERNOLY_PLAIN_ROW("TT"),
    PERNOLY_PLAIN_ROW("U"), PERNOLY_PLAIN_ROW("UL"), PERNOLY_PLAIN_ROW("VAR"), PERNOLY_PLAIN_ROW("WBR"),
    PERNOLY_PLAIN_ROW("XMP"),
    {"A", 3, {"HREF"}, {"TITLE"}, nullptr, 0, "CAnchorAction"},
    {"APPLET", 3, {"CODE"}, {"NAME", "ALT"}, "Applet", 4, "CAppletAction"},
    {"AREA", 3, {"HREF"}, {"ALT", "SHAPE"}, "Image map", 0, "CAction"},
    {"BASE", 2, {"HREF"}, {}, nullptr, 1, "CBaseAction"},
    {"BGSOUND", 3, {"SRC"}, {}, "Background sound", 3, "CBackgroundAction"},
    {"BLOCKQUOTE", 3, {"CITE"}, {"TITLE"}, "<BLOCKQUOTE>", 1, "CAction"},
    {"BODY", 3, {"BACKGROUND", "CREDITS", "LOGO"}, {}, "Background", 2, "CBodyAction"},
    {"BUTTON", 3, {}, {}, nullptr, 8, "CButtonAction"},
    {"DEL", 3, {"CITE"}, {"TITLE"}, "<DEL>", 1, "CAction"},
    {"DIV", 3, {"HREF"}, {"TITLE"}, "<DIV>", 1, "CAction"},
    {"EMBED", 3, {"SRC"}, {"NAME"}, "Embed", 1, "CAction"},
    {"FORM", 3, {}, {}, nullptr, 8, "CFormAction"},
    {"FRAME", 3, {"SRC"}, {"NAME"}, "Frame", 10, "CAction"},
    {"HEAD", 2, {"PROFILE"}, {"TITLE"}, "Profile", 1, "CAction"},
    {"HTML", 2, {}, {}, nullptr, 8, "CDefaultAction"},
    {"IFRAME", 3, {"SRC"}, {"NAME"}, "<IFRAME>", 10, "CAction"},
    {"ILAYER", 3, {"SRC"}, {"NAME"}, "<ILAYER>", 10, "CAction"},
    {"IMG", 3, {"SRC", "LOWSRC", "DYNSRC"}, {"ALT", "SRC"}, nullptr, 2, "CImageAction"},
    {"INPUT", 3, {"SRC"}, {"NAME", "TITLE"}, "Input", 2, "CInputAction"},
    {"INS", 3, {"CITE"}, {"TITLE"}, "<INS>", 1, "CAction"},
    {"LAYER", 3, {"SRC"}, {"NAME"}, "<LAYER>", 10, "CAction"},
    {"LINK", 3, {"HREF"}, {"REL"}, "Link", 1, "CLinkAction"},
    {"META", 0, {}, {}, "Client pull", 1, "CMetaAction"},
    {"OBJECT", 3, {"CODEBASE"}, {"TITLE", "CLASSID"}, "ActiveX", 7, "CObjectAction"},
    {"OPTION", 3, {}, {}, nullptr, 8, "COptionAction"},
    {"PARAM", 3, {"VALUE"}, {"NAME"}, "<PARAM>", 1, "CParamAction"},
    {"Q", 3, {"CITE"}, {"TITLE"}, "<Q>", 1, "CAction"},
    {"SCRIPT", 0, {"SRC"}, {"LANGUAGE"}, "Script", 6, "CScriptAction"},
    {"SELECT", 3, {}, {}, nullptr, 8, "CSelectAction"},
    {"SPAN", 3, {"HREF"}, {"TITLE"}, "<SPAN>", 8, "CSpanAction"},
    {"STYLE", 0, {}, {}, nullptr, 8, "CDefaultAction"},
    {"TABLE", 3, {"BACKGROUND"}, {}, "Table Background", 2, "CBackgroundAction"},
    {"TD", 3, {"BACKGROUND"}, {}, "Table Cell Background", 2, "CBackgroundAction"},
    {"TEXTAREA", 3, {}, {}, nullptr, 8, "CTextAreaAction"},
    {"TH", 3, {"BACKGROUND"}, {}, "Table Heading Background", 2, "CBackgroundAction"},
    {"TITLE", 0, {}, {}, nullptr, 8, "CTitleAction"},
    {"USES", 0, {"HREF"}, {"COMMENT"}, "<USES>", 1, "CUsesAction"},
};
#undef PERNOLY_PLAIN_ROW
// The build fails when a row is added or lost without adjusting this number.
static_assert(sizeof(kTagRows) / sizeof(kTagRows[0]) == 105);

}  // namespace

// The rows sorted by name, each with the factory of its action class.
struct CTagEntry {
    // Points into kTagRows, so it stays valid for the whole run.
    const CTagRow* row;
    size_t nameLength;
    // May be null when the class name is not registered; OnTag then treats the tag as unknown.
    CClassRegistry<CAction>::Factory factory;
    int classSlot;  // the same for every row of one action class
};

namespace {

// The rows by first letter and name length, each bucket holding the few rows that share both.
struct CTagTable {
    // The second index is the name length itself, 1 to 31; index 0 stays empty.
    std::vector<CTagEntry> buckets[26][32];
    // Lets Discard get from an action's row to its spare slot without a lookup by name.
    int rowSlot[std::size(kTagRows)];  // classSlot by row index
};

// Built once, on the first call, and never changed afterwards, so pointers to its entries stay
// valid. The actions have to be registered before the loop, since each row resolves its factory
// there.
const CTagTable& TagTable() {
    static const CTagTable table = [] {
        RegisterTagActions();
        CTagTable built;
        std::vector<std::string_view> classes;
        for (const CTagRow& row : kTagRows) {
            const size_t length = std::strlen(row.name);
            // Slots are numbered in order of first appearance: CDefaultAction gets 0 from the
            // plain rows, CAnchorAction 1, CAppletAction 2, CAction 3. A later row of a known
            // class finds the earlier number again.
            auto known = std::find(classes.begin(), classes.end(), std::string_view(row.actionClass));
            // The insertion may move the vector's storage; taking the returned iterator keeps the
            // subtraction below valid.
            if (known == classes.end()) known = classes.insert(classes.end(), row.actionClass);
            const int slot = static_cast<int>(known - classes.begin());
            // The slot later indexes m_spareActions without a check, so it must stay within 0 to
            // 31.
            if (slot >= CHtmlParser::kActionClassSlots) std::abort();  // more classes than spare slots
            built.rowSlot[&row - kTagRows] = slot;
            built.buckets[row.name[0] - 'A'][length].push_back(
                {&row, length, CClassRegistry<CAction>::Instance().Find(row.actionClass), slot});
        }
        return built;
    }();
    return table;
}

// Letter and length pick a bucket, and only its few rows are compared. For "td" that is
// buckets[19][2], holding TR, TT, TD and TH. The name need not be zero-terminated.
const CTagEntry* FindTag(const char* name, int length) {
    if (length <= 0 || length > 31) return nullptr;
    const int first = name[0] >= 'a' && name[0] <= 'z' ? name[0] - 'a' : name[0] - 'A';
    // A digit or punctuation mark as first character lands outside 0 to 25, for example '1' - 'A'
    // is -16, and must not reach the table.
    if (first < 0 || first >= 26) return nullptr;
    for (const CTagEntry& entry : TagTable().buckets[first][length]) {
        // Row names are upper-case letters and digits; the lexer has upper-cased the name.
        const char* row = entry.row->name;
        // The bucket already settles the first letter, so the comparison starts at the second.
        int i = 1;
        while (i < length) {
            const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
            if (c != row[i]) break;
            ++i;
        }
        // Every name in the bucket has this length, so reaching the end means a full match and not
        // just a common prefix.
        if (i == length) return &entry;
    }
    return nullptr;
}

}  // namespace

// ---- form context ----

void CFormContext::Update(const char* text, long length) {
    // A negative length needs a zero-terminated text; otherwise exactly that many bytes are read,
    // zeros included.
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    uint32_t a = 9141;
    for (size_t i = 0; i < n; ++i) {
        // The byte is sign-extended explicitly, so 0xE9 counts as -23 whether or not the
        // platform's char is signed. The unsigned arithmetic wraps modulo 2^32.
        a = a * 3113u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(text[i]))) + 17u;
    }
    // Each text is hashed from the same start and the results are added, so the order of the
    // fields does not change the signature. A single "A" gives 9141 * 3113 + 65 + 17 = 28456015,
    // and the signature goes from 42 to 28456057. An empty text still adds 9141.
    m_signature += a;
}

// Compares upper case only, which suffices because the lexer upper-cases end tag names before
// reporting them.
bool CFormContext::IsFormEndTag(const char* name, int length) {
    return length == 4 && std::memcmp(name, "FORM", 4) == 0;
}

// ---- parser ----

CHtmlParser::CHtmlParser(CRefReporter* checker, CPageStream* stream, bool javaScript, bool vbScript,
                         const Matcher* include, const Matcher* exclude, int defaultScriptLanguage)
    : CHtmlLexer(stream),
      m_checker(checker),
      m_javaScript(javaScript),
      m_vbScript(vbScript),
      m_include(include),
      m_exclude(exclude),
      m_defaultLanguage(defaultScriptLanguage) {}

// Defined here and not in the header, where CAction is only declared: destroying the unique_ptr
// members needs the complete type.
CHtmlParser::~CHtmlParser() = default;

// The caller must have checked that the factory is not null. Init runs for reused actions too,
// since a spare may last have served a different tag of the same class.
std::unique_ptr<CAction> CHtmlParser::NewAction(const CTagEntry& entry) {
    std::unique_ptr<CAction>& spare = m_spareActions[entry.classSlot];
    // Moving out of the spare leaves its slot null, so one object cannot be handed out twice.
    std::unique_ptr<CAction> action = spare ? std::move(spare) : entry.factory();
    action->Init(this, entry.row);
    return action;
}

// Takes the action away from the caller, whose pointer is null afterwards; a null pointer is
// accepted. The action's row must lie in kTagRows, as its index is found by pointer difference.
void CHtmlParser::Discard(std::unique_ptr<CAction>& action) {
    if (!action) return;
    const int slot = TagTable().rowSlot[action->Row() - kTagRows];
    std::unique_ptr<CAction>& spare = m_spareActions[slot];
    // Happens when two actions of one class were alive together, such as an open anchor and the
    // next one: the first to finish fills the slot, the second is deleted.
    if (spare) {
        action.reset();
        return;
    }
    action->Recycle();
    spare = std::move(action);
}

// Also returns rows whose class has no factory, unlike OnTag, which skips them.
const CTagRow* CHtmlParser::LookupTag(const char* name, int length) {
    const CTagEntry* entry = FindTag(name, length);
    return entry ? entry->row : nullptr;
}

void CHtmlParser::Parse() {
    yylex();
    // A page that simply ends inside an element (a missing </A> or </TITLE>) still reports
    // it; a page cut short is not trusted that far.
    if (m_openAction && !m_endedEarly) m_openAction->EmitLinks();
    Discard(m_openAction);
    // Left over when the input ends inside a tag; it was never executed and is dropped without a
    // report.
    Discard(m_currentAction);
}

// Sits between the lexer and the page stream. Returning 0 looks like a normal end of input, so a
// stop or the size cap ends yylex in the ordinary way, and m_endedEarly tells Parse the
// difference.
int CHtmlParser::LexerInput(char* buffer, int maximum) {
    if (m_checker->IsStopping() || static_cast<size_t>(m_bytesRead) >= kMaxParsedPageBytes) {
        m_endedEarly = true;
        return 0;
    }
    // Trims the last read so that the total never passes the cap; the check above keeps the
    // subtraction from going below zero.
    maximum = static_cast<int>(std::min<size_t>(static_cast<size_t>(maximum), kMaxParsedPageBytes - m_bytesRead));
    const int count = CHtmlLexer::LexerInput(buffer, maximum);
    if (count > 0) {
        m_bytesRead += count;
        // Done at reading time, before the lexer upper-cases tag and attribute names in this same
        // buffer.
        m_checker->FeedExtract(buffer, count);
    }
    return count;
}

int CHtmlParser::OnTag(const char* name, int length) {
    const CTagEntry* entry = FindTag(name, length);
    Discard(m_currentAction);  // the attributes of a tag without a row go nowhere
    if (entry == nullptr || entry->factory == nullptr) return 1;
    m_currentAction = NewAction(*entry);
    return 1;
}

int CHtmlParser::OnAttrName(const char* name, int length) {
    if (m_currentAction) m_currentAction->SetAttrName(name, length);
    return 1;
}

int CHtmlParser::OnAttrFlag(const char* name, int length) {
    if (m_currentAction) m_currentAction->AddAttrFlag(name, length);
    return 1;
}

// The lexer separates unquoted values made of name characters only, such as 100 in WIDTH=100; here
// they count as any other value.
int CHtmlParser::OnAttrValueName(const char* text, int length) { return OnAttrValue(text, length); }

int CHtmlParser::OnAttrValue(const char* text, int length) {
    if (m_currentAction) m_currentAction->SetAttrValue(text, length);
    return 1;
}

// Executes the action once all attributes are in. A true result means it is finished; false means
// it wants to stay open for the element's content.
int CHtmlParser::OnTagClosed() {
    if (!m_currentAction) return 1;
    // Moved to a local so that no current action remains. While Execute runs, m_openAction is
    // still the earlier element, and the OpenAction methods below act on that one.
    std::unique_ptr<CAction> action = std::move(m_currentAction);
    if (action->Execute()) {
        Discard(action);
        return 1;
    }
    // Only one action can be open, so the earlier one reports what it has gathered before it is
    // replaced, even though its end tag was not seen.
    if (m_openAction) {
        m_openAction->EmitLinks();
        Discard(m_openAction);
    }
    m_openAction = std::move(action);
    return 1;
}

int CHtmlParser::OnEndTag(const char* name, int length) {
    if (m_openAction && m_openAction->IsEndOf(name, length)) {
        m_openAction->EmitLinks();
        Discard(m_openAction);
    }
    // Independent of the open action, and placed after it so that the open action's links are
    // reported before the form.
    if (m_form && CFormContext::IsFormEndTag(name, length)) EndForm();
    return 1;
}

// May be called many times for one element, since the lexer hands over text in pieces and reports
// character references separately.
int CHtmlParser::OnData(const char* text, int length) {
    if (m_openAction && m_openAction->IsCollectingText()) m_openAction->AppendText(text, length);
    return 1;
}

// The white space itself is dropped; a run of blanks and line breaks handed over in one call
// becomes a single AppendSpace.
int CHtmlParser::OnLayout(const char*, int) {
    if (m_openAction && m_openAction->IsCollectingText()) m_openAction->AppendSpace();
    return 1;
}

int CHtmlParser::OnOther(const char*, int) { return 1; }
// Malformed markup is skipped without a report and does not stop the page.
int CHtmlParser::OnError(const char*, int) { return 1; }

// Clears the language flags of the previous script, so they have to be set after this call and
// before the first text arrives.
int CHtmlParser::OnScriptBegin() {
    m_scriptIsJavaScript = false;
    m_scriptIsVBScript = false;
    m_scriptText.clear();
    return 1;
}

// The lexer calls this before OnEndTag for the same end tag. JavaScript takes precedence if both
// flags are set.
int CHtmlParser::OnScriptEnd() {
    if (m_javaScript && m_scriptIsJavaScript) {
        RunJavaScript(m_scriptText);
    } else if (m_vbScript && m_scriptIsVBScript) {
        RunVBScript(m_scriptText);
    }
    m_scriptText.clear();
    return 1;
}

// Script text arrives in pieces of at most 64 bytes, with each < by itself, so it is appended.
// Text of a script with neither language flag is not kept.
int CHtmlParser::OnScript(const char* text, int length) {
    if (m_scriptIsJavaScript || m_scriptIsVBScript) m_scriptText.append(text, static_cast<size_t>(length));
    return 1;
}

// ---- operations of the actions ----

void CHtmlParser::OnLink(const std::string& url, const std::string& description, int kind, int flags, int width,
                         int height) {
    // The text behind the 11 characters is run as a script: "javascript:go()" runs "go()". Such a
    // URL is not reported as a link, even when JavaScript is turned off.
    if (url.size() >= 11 && EqualsNoCase(std::string_view(url).substr(0, 11), "javascript:")) {
        RunJavaScript(url.substr(11));
        return;
    }
    m_checker->AddLink(url, description, kind, flags, width, height);
}

void CHtmlParser::OnLinkWithBase(const std::string& base, const std::string& name, const std::string& description,
                                 int kind, int flags, int width, int height) {
    m_checker->AddLinkWithBase(base, name, description, kind, flags, width, height);
}

// From here to OnHttpEquiv the calls pass their arguments to the checker unchanged.
void CHtmlParser::OnTitle(const std::string& title) { m_checker->SetTitle(title); }
void CHtmlParser::OnAnchor(const std::string& name) { m_checker->AddAnchor(name); }
void CHtmlParser::OnBase(const std::string& url) { m_checker->SetBase(url); }
void CHtmlParser::OnObjectLink(const std::string& codebase, const std::string& name, const std::string& text,
                               int flags, int width, int height) {
    m_checker->AddObjectLink(codebase, name, text, flags, width, height);
}
void CHtmlParser::OnAuthor(const std::string& author) { m_checker->AddAuthor(author); }
void CHtmlParser::OnMetaKeyword(const std::string& keyword) { m_checker->AddMetaKeyword(keyword); }
void CHtmlParser::OnDescription(const std::string& description) { m_checker->SetDescription(description); }
void CHtmlParser::OnMeta(const std::string& name, const std::string& content, const char* scheme) {
    m_checker->AddMeta(name, content, scheme);
}
void CHtmlParser::OnLastModified(PlatformTime time) { m_checker->SetLastModified(time); }
void CHtmlParser::OnMetaName(const std::string& name, const std::string& content, const char* scheme) {
    m_checker->AddMetaName(name, content, scheme);
}
void CHtmlParser::OnHttpEquiv(const std::string& name, const std::string& content) {
    m_checker->AddHttpEquiv(name, content);
}

void CHtmlParser::RunJavaScript(const std::string& script) {
    // Without a compiled include matcher no script is parsed; the exclude matcher may be null as
    // far as this check goes.
    if (!m_javaScript || m_include == nullptr || !m_include->IsCompiled()) return;
    CJSParser(m_checker, m_include, m_exclude).ParseText(script.data(), static_cast<long>(script.size()));
}

void CHtmlParser::RunVBScript(const std::string&) {}

// Forms do not nest: a form still open is reported with the fields seen so far, then the new one
// starts with a fresh signature.
void CHtmlParser::BeginForm(const char* name) {
    if (m_form) EndForm();
    m_form = std::make_unique<CFormContext>(name);
}

void CHtmlParser::AddFormField(const char* text, long length) {
    // Fields outside a form count towards no signature.
    if (m_form) m_form->Update(text, length);
}

void CHtmlParser::EndForm() {
    if (!m_form) return;
    // Has to come before the reset, which destroys the name passed here.
    m_checker->AddForm(m_form->GetName(), m_form->GetSignature());
    m_form.reset();
}

bool CHtmlParser::IsFormOpen() { return m_form != nullptr; }

// Without an open action the text is dropped.
void CHtmlParser::SetOpenActionDescription(const std::string& text) {
    if (m_openAction) m_openAction->SetDescription(text);
}

void CHtmlParser::MarkOpenActionServerMap() {
    if (m_openAction) m_openAction->SetServerMap();
}

}  // namespace pernoly
