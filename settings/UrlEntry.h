// The rules of the start-URL dialogs that need no window: the new-entry normalisation of the
// New URLs and site-list dialogs, and the New URLs dialog's Replace and Scan.
#pragma once

#include <string>
#include <vector>

namespace pernoly {

class CFilterOption;

// A typed entry as the lists hold it (empty for a blank text): a text without a scheme gets
// "http://"; a drive path ("C:\a") becomes "file:///C|\a" and a "file:" URL has its drive
// colon turned into "|", backslashes kept; an absolute local path becomes its file URL; other
// schemes stay as typed.
std::string NormaliseNewEntry(const std::string& typed);
// Puts the normalised text first in the list unless an entry equal to it ignoring case is
// there; true when it was added. A blank text adds nothing.
bool AddNewEntry(std::vector<std::string>& list, const std::string& typed);

// The history the New URLs combo box offers: SearchList, a leading "#" of an entry dropped.
std::vector<std::string> NewUrlHistory(const CFilterOption& filter);
// Replace in the New URLs dialog: the message to show, or empty (replaced, or nothing to do
// because an equal entry is listed).
std::string NewUrlReplace(std::vector<std::string>& list, int selection, const std::string& typed);
// Scan: the stop message for an empty list, or empty with NewSearchList := the list and the
// entries SearchList lacks (exact comparison) appended to it. The caller saves the record.
std::string NewUrlScan(const std::vector<std::string>& list, CFilterOption& filter);

// Delete in the site list: only while two or more entries remain; true when removed.
bool SiteListDelete(std::vector<std::string>& list, int selection);

}  // namespace pernoly
