// What the browser view asks of its index editor model: the change mask the editor sets
// (1 rebuild the HTML keyword index, 2 the Java keyword index, 4 keyword or page data changed:
// rebuild every index output). The view keeps one model between openings of the editor and
// drops it when the database's ids change.
#pragma once

namespace pernoly {

class IIndexModel {
public:
    static constexpr int kRebuildHtmlIndex = 1;
    static constexpr int kRebuildJavaIndex = 2;
    static constexpr int kDataChanged = 4;

    virtual ~IIndexModel() = default;
    virtual int GetChangeMask() const = 0;
    virtual void SetChangeMask(int mask) = 0;
};

// A model that holds only its change mask, for the editor's stand-in.
class CChangeMaskModel : public IIndexModel {
public:
    int GetChangeMask() const override { return m_mask; }
    void SetChangeMask(int mask) override { m_mask = mask; }

private:
    int m_mask = 0;
};

}  // namespace pernoly
