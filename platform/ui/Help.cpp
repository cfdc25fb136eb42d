/*
 * Shows help for a help file as an HTML page in a Qt text browser, keeping one top-level window
 * per help-file string and reusing it on later calls. help() returns the object given to setHelp
 * if there is one, otherwise a static HelpWindow; RecordingHelp only records the requests it gets.
 * HelpPage finds the HTML page beside the help file. show() builds the window or reuses it, points
 * the browser at the page with the topic as its fragment, and brings the window to the front. When
 * no page exists, it shows an information box and returns false.
 */
#include "platform/ui/Help.h"

#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <filesystem>

namespace platform {

Help::~Help() = default;

namespace {
Help* gHelp = nullptr;
}  // namespace

// The static window is built on the first call even when a handler is set. setHelp(nullptr) goes
// back to that window, and setHelp never deletes the object it is given.
Help& help()
{
    static HelpWindow window;
    return gHelp ? *gHelp : window;
}

void setHelp(Help* h) { gHelp = h; }

// For "doc/app.hlp" it tries "doc/app.hlp.html", then "doc/app.html". Filesystem errors land in ec
// and count as not found.
std::string HelpPage(const std::string& helpFile)
{
    if (helpFile.empty())
        return std::string();
    std::error_code ec;
    std::filesystem::path file(helpFile);
    std::filesystem::path candidates[] = {std::filesystem::path(helpFile + ".html"),
                                          std::filesystem::path(file).replace_extension(".html")};
    for (const auto& p : candidates)
        if (std::filesystem::is_regular_file(p, ec))
            return p.string();
    return std::string();
}

// top becomes null once the window, which deletes itself on close, is gone; browser is a child of
// top and is valid only while top is.
struct HelpWindow::Window {
    QPointer<QWidget> top;
    QTextBrowser* browser = nullptr;
};

HelpWindow::HelpWindow() = default;

// Deletes only the windows that are still alive; closed ones have already deleted themselves.
HelpWindow::~HelpWindow()
{
    for (auto& [file, w] : windows_)
        if (w->top)
            delete w->top.data();
}

bool HelpWindow::ShowTopic(const std::string& helpFile, const std::string& topic)
{
    return show(helpFile, topic, "\"" + topic + "\"");
}

bool HelpWindow::ShowContext(const std::string& helpFile, int context)
{
    // For context 42, the anchor is "context-42" and the text in the box is "number 42".
    return show(helpFile, "context-" + std::to_string(context), "number " + std::to_string(context));
}

bool HelpWindow::show(const std::string& helpFile, const std::string& anchor, const std::string& topicText)
{
    std::string page = HelpPage(helpFile);
    if (page.empty()) {
        MessageBox::Show("Help topic " + topicText + " of \"" + helpFile + "\" is not available.",
                         Application::Title(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // Entries are keyed by the exact string, so two spellings of the same path get separate
    // windows.
    auto& w = windows_[helpFile];
    if (!w)
        w = std::make_unique<Window>();
    // After the user closes the window, WA_DeleteOnClose has deleted it and top is null, so a
    // fresh window and browser replace the old ones.
    if (!w->top) {
        auto* top = new QWidget(nullptr, Qt::Window);
        top->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(top);
        layout->setContentsMargins(0, 0, 0, 0);
        w->browser = new QTextBrowser(top);
        w->browser->setOpenExternalLinks(false);
        layout->addWidget(w->browser);
        top->resize(640, 480);
        w->top = top;
    }
    // The absolute path lets a relative help file work; the fragment selects the topic's anchor in
    // the page.
    QUrl url = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(page)).absoluteFilePath());
    url.setFragment(QString::fromStdString(anchor));
    w->browser->setSource(url);
    // Read after setSource, so this is the page's own title; failing that, the help file's base
    // name, e.g. "app" for "doc/app.hlp".
    QString title = w->browser->documentTitle();
    w->top->setWindowTitle(title.isEmpty() ? QFileInfo(QString::fromStdString(helpFile)).completeBaseName() : title);
    w->top->show();
    w->top->raise();
    w->top->activateWindow();
    return true;
}

bool HelpWindow::IsOpen(const std::string& helpFile) const
{
    auto it = windows_.find(helpFile);
    // A window that was closed or hidden counts as not open.
    return it != windows_.end() && it->second->top && it->second->top->isVisible();
}

void HelpWindow::Close(const std::string& helpFile)
{
    auto it = windows_.find(helpFile);
    if (it == windows_.end())
        return;
    if (it->second->top)
        delete it->second->top.data();
    windows_.erase(it);
}

QTextBrowser* HelpWindow::Browser(const std::string& helpFile) const
{
    auto it = windows_.find(helpFile);
    // Null when the window is gone, even if its entry is still in the map.
    return it != windows_.end() && it->second->top ? it->second->browser : nullptr;
}

// Each request is recorded with context 0 to mark a topic request, and a file is added to open
// only once.
bool RecordingHelp::ShowTopic(const std::string& helpFile, const std::string& topic)
{
    requests.push_back({helpFile, topic, 0});
    if (!IsOpen(helpFile))
        open.push_back(helpFile);
    return true;
}

bool RecordingHelp::ShowContext(const std::string& helpFile, int context)
{
    requests.push_back({helpFile, std::string(), context});
    if (!IsOpen(helpFile))
        open.push_back(helpFile);
    return true;
}

bool RecordingHelp::IsOpen(const std::string& helpFile) const
{
    return std::find(open.begin(), open.end(), helpFile) != open.end();
}

void RecordingHelp::Close(const std::string& helpFile)
{
    // Removes every occurrence of the file, though ShowTopic and ShowContext add it only once.
    open.erase(std::remove(open.begin(), open.end(), helpFile), open.end());
}

}  // namespace platform
