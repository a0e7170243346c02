/*
 * Loads a page in headless Chromium and returns its DOM and a screenshot. The constructor checks
 * for the browser and starts a server on the folder; if either fails, the reason is kept and
 * handed out by each later load. Load goes through that server and LoadFromDisk through a file
 * address, and both end in LoadUrl, which runs the browser twice.
 */
#include "tests/support/HeadlessBrowser.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/GeneratorFixtures.h"
#include "tests/support/Process.h"

namespace pernoly::test {

// A non-empty environment variable wins and is returned without a test. Otherwise the first
// executable "chromium" on the search path is taken, and an empty result means none was found.
std::string HeadlessBrowser::ChromiumPath() {
    if (const char* env = std::getenv("PERNOLY_CHROMIUM"); env && *env) return env;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The comparison includes the size so that an empty last entry is tried too: for "/bin:" the
    // second round starts at 5, the length of the text.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // By convention an empty entry in PATH means the current folder.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/chromium";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

HeadlessBrowser::HeadlessBrowser(const std::string& folder) : m_folder(folder) {
    if (ChromiumPath().empty()) {
        m_error = "chromium was not found (Debian package chromium)";
        return;
    }
    HttpServerOptions options;
    options.root = folder;
    if (!StartHttpServer(m_server, options, m_work)) {
        m_error = "the test HTTP server did not start";
        return;
    }
    m_ready = true;
}

namespace {

std::string Relative(const std::string& path) {
    // Drops one leading slash, since the callers add their own: "/a.html" and "a.html" give the
    // same address.
    return path.empty() || path[0] != '/' ? path : path.substr(1);
}

}  // namespace

BrowserPage HeadlessBrowser::Load(const std::string& path, const std::string& name, int width, int height) {
    return LoadUrl("http://127.0.0.1:" + std::to_string(m_server.Port()) + "/" + Relative(path), name, width, height);
}

BrowserPage HeadlessBrowser::LoadFromDisk(const std::string& path, const std::string& name, int width, int height) {
    std::string folder = std::filesystem::absolute(m_folder).string();
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    return LoadUrl("file://" + folder + "/" + Relative(path), name, width, height);
}

BrowserPage HeadlessBrowser::LoadUrl(const std::string& url, const std::string& name, int width, int height) {
    BrowserPage page;
    if (!m_ready) {
        page.error = m_error;
        return page;
    }
    std::string shots = BinaryDir() + "/screenshots";
    std::filesystem::create_directories(shots);
    page.screenshot = shots + "/" + name + ".png";
    // An old picture of the same name must go, or the existence check below could accept it for a
    // run that wrote none.
    std::filesystem::remove(page.screenshot);
    // Both runs share all arguments except the mode and the profile folder. Separate profiles keep
    // the second run from meeting state or locks left by the first. The virtual time budget lets
    // the page's timers run ahead by up to 10 seconds before the output is taken.
    auto argv = [&](const std::string& mode, const std::string& profile) {
        std::vector<std::string> a = {ChromiumPath(),
                                      "--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--hide-scrollbars",
                                      "--user-data-dir=" + m_work.File(profile),
                                      "--virtual-time-budget=10000",
                                      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                      mode,
                                      url};
        // Chromium's sandbox cannot start as root; nobody else needs it turned off.
        if (geteuid() == 0) a.insert(a.begin() + 1, "--no-sandbox");
        return a;
    };
    ProcessResult dom = RunProcess(argv("--dump-dom", "profile-dom"), 120, true);
    if (dom.exitCode != 0) {
        page.error = "chromium --dump-dom failed: " + dom.output;
        return page;
    }
    page.dom = dom.output;
    ProcessResult shot = RunProcess(argv("--screenshot=" + page.screenshot, "profile-shot"), 120);
    // The exit code alone is not enough: the picture must also be there. The DOM is already stored
    // by now, so a page whose screenshot failed still carries it, with ok unset.
    if (shot.exitCode != 0 || !std::filesystem::exists(page.screenshot)) {
        page.error = "chromium --screenshot failed: " + shot.output;
        return page;
    }
    // Set only after both runs succeeded, so a caller that sees ok has a DOM and a picture.
    page.ok = true;
    return page;
}

}  // namespace pernoly::test
