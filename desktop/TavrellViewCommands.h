// The browser view's commands on wx: what CTavrellView's command handlers reach. The view
// hands itself to the core commands (app/ViewCommands.h) through this host, its dialogs
// through CViewDialogsWx, and keeps the browser's own commands: Back, Forward, Stop, Refresh,
// Print and Copy.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/ViewCommands.h"
#include "desktop/ViewDialogs.h"

class wxWebView;

namespace pernoly {

class CTavrellView;

// The browser commands of CTavrellView::ExecBrowserCommand, and its answers.
inline constexpr int kBrowserCommandPrint = 6;
inline constexpr int kBrowserCommandCopy = 12;
inline constexpr int32_t kBrowserCommandDone = 0;
inline constexpr int32_t kBrowserCommandFailed = static_cast<int32_t>(0x80004005u);

// Print opens the web view's print dialog; tests put a recorder in its place. An empty handler
// restores the web view's own Print().
using BrowserPrintHandler = std::function<void(wxWebView& browser)>;
void SetBrowserPrintHandler(BrowserPrintHandler handler);

// The wx id of a view command (the stock ids for Print, Copy, Save and Save As), and back.
int WxIdOfViewCommand(unsigned command);
unsigned ViewCommandOfWxId(int id);

class CTavrellViewCommands : public IViewCommandHost {
public:
    explicit CTavrellViewCommands(CTavrellView& view);

    CViewCommands& Commands() { return m_commands; }
    // The enabling inputs as the view and its browser stand now.
    CViewCommandState State() const;

    CTavrellDoc* GetViewDocument() override;
    int GetCategory() const override;
    int GetIndexTab() const override;
    int GetSiteMapTab() const override;
    CAppletFiles* GetGenerator(EOutputKind output) override;
    bool GetHelpShown() const override;
    void SetHelpShown(bool shown) override;
    bool GetTemplateEdited() const override;
    void SetTemplateEdited(bool edited) override;
    CPublishOption& PublishRecord() override;
    void SelectCategory(int category, bool force) override;
    void NavigateTo(const std::string& path) override;
    void WriteMessagePage(const std::string& path, const std::string& text) override;
    void RefreshBrowser() override;
    void ShowHelpContext(uint32_t contextId) override;
    std::string TextEditorProgram() override;
    void ShowStatusText(const std::string& text) override;

private:
    CTavrellView& m_view;
    CViewDialogsWx m_dialogs;
    CViewCommands m_commands;
};

}  // namespace pernoly
