/*
 * Keeps one entry of command and update handler for each wx id, and uses it to answer menu and
 * update-UI events or decline them with false.
 */
#include "desktop/CommandMap.h"

namespace pernoly {

void CCommandMap::On(int id, Command command, Update update) {
    Entry& entry = m_entries[id];
    entry.command = std::move(command);
    // An empty update leaves a handler set earlier by OnUpdate in place, so On and OnUpdate may
    // come in either order.
    if (update) entry.update = std::move(update);
}

void CCommandMap::OnUpdate(int id, Update update) { m_entries[id].update = std::move(update); }

bool CCommandMap::Dispatch(wxEvent& event) const {
    const auto found = m_entries.find(event.GetId());
    if (found == m_entries.end()) return false;
    const Entry& entry = found->second;
    if (event.GetEventType() == wxEVT_UPDATE_UI) {
        auto& update = static_cast<wxUpdateUIEvent&>(event);
        if (entry.update) {
            entry.update(update);
            return true;
        }
        if (!entry.command) return false;
        update.Enable(true);
        return true;
    }
    // An id known only through OnUpdate has an empty command, and calling that would throw.
    if (event.GetEventType() != wxEVT_MENU || !entry.command) return false;
    entry.command(static_cast<wxCommandEvent&>(event));
    return true;
}

int CommandCodeOf(const wxEvent& event) {
    return event.GetEventType() == wxEVT_UPDATE_UI ? kUpdateCommandUi : kCommandNotify;
}

}  // namespace pernoly
