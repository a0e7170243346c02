// The site-map editor: the site map of ZOL_APPLET_TREE1 in an editable tree, with its URL box,
// the command buttons and the palette of the site's pages. OK rewrites the table in one
// transaction when the tree was changed, and closes only when that commit succeeded.
#pragma once

#include <wx/dialog.h>

#include <memory>
#include <string>

class wxImageList;
class wxKeyEvent;

namespace pernoly {

class CQDB;
class CSiteMapFrame;
class CSiteMapTreeCtrl;

class CTreeEditDlg : public wxDialog {
public:
    enum { IDD = 174, kTree = 1027, kUrl = 1016, kNew = 1131, kEdit = 1015, kSource = 1147, kOptions = 1066 };
    static constexpr uint32_t kHelpContext = 65591;
    // Asked when the editor is left with changes by any way but OK.
    static constexpr char kSaveQuestion[] = "The site map has changed. Do you want to save the changes?";

    // The editor over the view, on the site database of the view's document.
    CTreeEditDlg(wxWindow* view, CQDB* db);
    ~CTreeEditDlg() override;

    void OnInitDialog();
    // Saves when changed; false (the dialog stays open) when the rewrite failed.
    bool OnOK();
    // With changes, asks first: Yes saves as OK does, No closes without writing, Cancel stays.
    void OnCancel();
    void OnSource();
    void OnOptions();
    void OnPaletteClosed();
    bool IsModified() const;

    CSiteMapTreeCtrl* Tree() const { return m_tree; }
    CSiteMapFrame* Palette() const { return m_palette; }
    CQDB* Document() const { return m_db; }
    // The URL box follows the selected item.
    void ShowSelectedUrl();

private:
    void OnCharHook(wxKeyEvent& event);

    CQDB* m_db;
    CSiteMapTreeCtrl* m_tree = nullptr;
    std::unique_ptr<wxImageList> m_images;
    CSiteMapFrame* m_palette = nullptr;
    bool m_treeHasFocus = false;
};

}  // namespace pernoly
