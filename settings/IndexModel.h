// What the browser view asks of its index editor model: the change mask the editor sets
// (1 rebuild the HTML keyword index, 2 the Java keyword index, 4 keyword or page data changed:
// rebuild every index output). The view keeps one model between openings of the editor and
// drops it when the database's ids change.
#pragma once

#include <memory>

#include "settings/IndexUrlInfo.h"

namespace pernoly {

class IIndexModel {
public:
    static constexpr int kRebuildHtmlIndex = kChangeHtmlIndex;
    static constexpr int kRebuildJavaIndex = kChangeJavaIndex;
    static constexpr int kDataChanged = kChangeIndexData;

    virtual ~IIndexModel() = default;
    virtual int GetChangeMask() const = 0;
    virtual void SetChangeMask(int mask) = 0;
};

// The editor's model of a site database: its pages and keywords, loaded when it is built.
class CIndexUrlInfoModel : public IIndexModel {
public:
    explicit CIndexUrlInfoModel(CQDB& db) : m_info(std::make_unique<CIndexUrlInfo>(db)) {}
    int GetChangeMask() const override { return m_info->GetChangeMask(); }
    void SetChangeMask(int mask) override { m_info->SetChangeMask(mask); }
    CIndexUrlInfo& Info() { return *m_info; }

private:
    std::unique_ptr<CIndexUrlInfo> m_info;
};

}  // namespace pernoly
