// CCommandMap: the commands one target of the frame's command route handles (the browser view,
// the document, the application, the frame), by wx id, each with its enabling. The main frame
// offers every command and update of its menus, tool bar and accelerators to the targets in
// turn (CMainFrame::TryBefore); the first map that knows the id takes it.
#pragma once

#include <wx/event.h>

#include <functional>
#include <map>

namespace pernoly {

// The notification codes of a routed command: the command itself, or the question of its state.
inline constexpr int kCommandNotify = 0;
inline constexpr int kUpdateCommandUi = -1;

class CCommandMap {
public:
    using Command = std::function<void(wxCommandEvent&)>;
    using Update = std::function<void(wxUpdateUIEvent&)>;

    // A command with its enabling; without an update handler a mapped command is enabled.
    void On(int id, Command command, Update update = {});
    // Only the enabling: the command itself is handled further down the route.
    void OnUpdate(int id, Update update);

    // A menu event runs the id's command; an update-UI event runs its update handler, or enables
    // a command that has none. False when this map has nothing for the event.
    bool Dispatch(wxEvent& event) const;
    bool Maps(int id) const { return m_entries.count(id) != 0; }

private:
    struct Entry {
        Command command;
        Update update;
    };
    std::map<int, Entry> m_entries;
};

// The code of a frame event for a target's OnCmdMsg: kCommandNotify or kUpdateCommandUi.
int CommandCodeOf(const wxEvent& event);

}  // namespace pernoly
