// The program's string table, one include file per area of the program.
#include "platform/StringTable.h"

namespace pernoly {

namespace {
// Each list ends with a terminator of id 0, so an area may be empty.
const StringEntry kShell[] = {
#include "strings/shell.inc"
    {0, nullptr}};
const StringEntry kUrls[] = {
#include "strings/urls.inc"
    {0, nullptr}};
const StringEntry kCrawl[] = {
#include "strings/crawl.inc"
    {0, nullptr}};
const StringEntry kCheckers[] = {
#include "strings/checkers.inc"
    {0, nullptr}};
const StringEntry kHtml[] = {
#include "strings/html.inc"
    {0, nullptr}};
const StringEntry kExtractor[] = {
#include "strings/extractor.inc"
    {0, nullptr}};
const StringEntry kDatabase[] = {
#include "strings/database.inc"
    {0, nullptr}};
const StringEntry kGenerators[] = {
#include "strings/generators.inc"
    {0, nullptr}};
const StringEntry kScan[] = {
#include "strings/scan.inc"
    {0, nullptr}};
const StringEntry kScheduler[] = {
#include "strings/scheduler.inc"
    {0, nullptr}};
const StringEntry kSettings[] = {
#include "strings/settings.inc"
    {0, nullptr}};
const StringEntry kView[] = {
#include "strings/view.inc"
    {0, nullptr}};

template <size_t N>
constexpr size_t Count(const StringEntry (&)[N]) {
    return N - 1;
}
}  // namespace

extern const StringEntry* const kStringTables[] = {kShell, kUrls, kCrawl, kCheckers, kHtml, kExtractor, kDatabase, kGenerators, kScan, kScheduler, kSettings, kView};
extern const size_t kStringTableSizes[] = {Count(kShell),     Count(kUrls),     Count(kCrawl),    Count(kCheckers),
                                           Count(kHtml),      Count(kExtractor), Count(kDatabase), Count(kGenerators),
                                           Count(kScan),      Count(kScheduler), Count(kSettings), Count(kView)};
extern const size_t kStringTableCount = sizeof kStringTableSizes / sizeof kStringTableSizes[0];

}  // namespace pernoly
