/*
 * Keeps working copies of the applet settings between a load and an Apply. The constructor fills
 * them from the stored record, the setters and RestoreDefault change the copies alone, and Apply
 * moves them into the record and writes it. Change bits collect in the shared model: colour edits
 * add theirs at once, the one-page switch not before Apply.
 */
#include "settings/IndexAppletOptions.h"

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "settings/IndexUrlInfo.h"

namespace pernoly {

CIndexAppletOptions::CIndexAppletOptions(CIndexUrlInfo& model) : m_model(model) {
    CQDBParameterStore store(model.GetDatabase());
    m_record.LoadFromDatabase(store);
    m_colours[kBckg] = m_record.GetBckg();
    m_colours[kListBckg] = m_record.GetListBckg();
    m_colours[kListText] = m_record.GetListText();
    m_colours[kLabelText] = m_record.GetLabelText();
    // The record may hold a null frame, which a std::string cannot be built from; Apply turns the
    // empty text back into null.
    m_targetFrame = m_record.GetTargetFrame() ? m_record.GetTargetFrame() : "";
    m_onePage = m_record.GetOnePageOnly() != 0;
}

COLORREF CIndexAppletOptions::GetColour(Colour which) const {
    return m_colours[which];
}

void CIndexAppletOptions::ChooseColour(Colour which, COLORREF colour) {
    m_colours[which] = colour;
    m_model.AddChange(kChangeJavaIndex);
    m_modified = true;
}

void CIndexAppletOptions::RestoreDefault() {
    const CIndexAppletColors defaults;
    m_colours[kBckg] = defaults.GetBckg();
    m_colours[kListBckg] = defaults.GetListBckg();
    m_colours[kListText] = defaults.GetListText();
    m_colours[kLabelText] = defaults.GetLabelText();
    m_model.AddChange(kChangeJavaIndex);
    m_modified = true;
}

bool CIndexAppletOptions::Apply() {
    // Must run before SetOnePageOnly below overwrites the stored value it compares with.
    if ((m_record.GetOnePageOnly() != 0) != m_onePage) m_model.AddChange(kChangeHtmlIndex);
    m_record.SetBckg(m_colours[kBckg]);
    m_record.SetListBckg(m_colours[kListBckg]);
    m_record.SetListText(m_colours[kListText]);
    m_record.SetLabelText(m_colours[kLabelText]);
    m_record.SetOnePageOnly(m_onePage ? 1 : 0);
    m_record.SetTargetFrame(m_targetFrame.empty() ? nullptr : m_targetFrame.c_str());
    CQDBParameterStore store(m_model.GetDatabase());
    const bool ok = m_record.SaveToDatabase(store);
    m_modified = false;
    return ok;
}

bool ParseAppletSize(const std::string& text, int& value) {
    size_t begin = text.find_first_not_of(' '), end = text.find_last_not_of(' ');
    if (begin == std::string::npos) return false;
    const std::string digits = text.substr(begin, end - begin + 1);
    // Three digits at most keep std::stoi from overflowing: " 42 " gives 42, "007" gives 7, while
    // "1000" and "-5" are refused and leave value untouched.
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(digits);
    return true;
}

std::string AppletImageName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace pernoly
