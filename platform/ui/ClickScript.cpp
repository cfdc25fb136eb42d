/*
 * Reads a schedule of named clicks from the file UI_CLICK_SCRIPT names and plays it against the
 * running widget application. InstallClickScript loads the file through LoadClickScript and
 * ParseClickScript, then installs a FirstShowWatch filter on the application. When the first
 * window shows, the filter turns each step into a single-shot timer whose callback calls
 * ClickNamed. Failures at any stage are written to standard error by say, and none of them stops
 * the program.
 */
#include "platform/ui/ClickScript.h"

#include "platform/files/FileOpen.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace platform {

namespace {

void say(const std::string& line) { std::fprintf(stderr, "UI_CLICK_SCRIPT: %s\n", line.c_str()); }

// Waits for the first window to show, then schedules the steps from then.
class FirstShowWatch : public QObject {
public:
    FirstShowWatch(std::vector<ClickStep> steps, QObject* parent) : QObject(parent), steps_(std::move(steps)) {}

    // The filter is installed on qApp, so it sees every event of every object; started_ makes the
    // steps scheduled only once. It always returns false, so the watched objects still get their
    // events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !started_) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->isWindow()) {
                started_ = true;
                qApp->removeEventFilter(this);
                // Each delay counts from this first Show, not from program start: a step at 1500
                // fires about 1.5 s after the window appears. The lambda captures the name by
                // value.
                for (const ClickStep& step : steps_)
                    QTimer::singleShot(step.atMs, Qt::PreciseTimer, qApp, [name = step.objectName] {
                        std::string why;
                        if (!ClickNamed(name, &why))
                            say(why);
                    });
            }
        }
        return false;
    }

private:
    std::vector<ClickStep> steps_;
    bool started_ = false;
};

}  // namespace

std::optional<std::vector<ClickStep>> ParseClickScript(const std::string& text, std::string* error)
{
    std::vector<ClickStep> steps;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Everything from the first '#' on is dropped; a line without '#' is kept whole, since
        // find gives npos.
        std::string content = line.substr(0, line.find('#'));
        std::istringstream words(content);
        std::string ms, verb, name, extra;
        if (!(words >> ms))
            continue;  // blank or a comment
        // A fourth word read into extra lets the check below refuse trailing text: "100 click ok
        // more" fails.
        words >> verb >> name >> extra;
        char* end = nullptr;
        errno = 0;
        const long at = std::strtol(ms.c_str(), &end, 10);
        // The check accepts a whole decimal number from 0 to 86,400,000 (one day in ms), the word
        // click, and exactly one name. With "100x click ok", strtol stops at 'x', so the line is
        // refused, as is "-5 click ok".
        if (*end != '\0' || errno != 0 || at < 0 || at > 24L * 3600 * 1000 || verb != "click" || name.empty() ||
            !extra.empty()) {
            if (error) {
                // A trailing carriage return from a CRLF file is cut so that the message stays one
                // line.
                while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                    line.pop_back();
                *error = "line " + std::to_string(number) + " is not \"<ms> click <objectName>\": " + line;
            }
            return std::nullopt;
        }
        steps.push_back({int(at), name});
    }
    // The sort is stable, so steps with the same time keep file order: "200 click a" before "200
    // click b" schedules a first.
    std::stable_sort(steps.begin(), steps.end(), [](const ClickStep& a, const ClickStep& b) { return a.atMs < b.atMs; });
    return steps;
}

std::optional<std::vector<ClickStep>> LoadClickScript(const std::string& path, std::string* error)
{
    std::string text, why;
    if (!ReadSmallFile(path, kMaxClickScriptBytes, text, why)) {
        if (error)
            *error = "cannot read " + path + ": " + why;
        return std::nullopt;
    }
    std::string bad;
    auto steps = ParseClickScript(text, &bad);
    if (!steps && error)
        *error = path + ", " + bad;
    return steps;
}

bool ClickNamed(const std::string& name, std::string* why)
{
    const QString wanted = QString::fromStdString(name);
    bool disabled = false;
    // Within each visible top-level window the search order is Qt buttons, then actions, then
    // other widgets with an invokable click(). The first enabled match wins, and later windows are
    // not searched.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QList<QAbstractButton*> buttons = top->findChildren<QAbstractButton*>(wanted);
        // findChildren looks only below top, so a top-level window that is itself the named button
        // is put first.
        if (auto* self = qobject_cast<QAbstractButton*>(top); self && top->objectName() == wanted)
            buttons.prepend(self);
        for (QAbstractButton* b : buttons) {
            if (b->isEnabled() && b->isVisible()) {
                b->click();
                return true;
            }
            // A match that is disabled or hidden does not stop the search; it only changes the
            // failure message.
            disabled = true;
        }
        for (QAction* a : top->findChildren<QAction*>(wanted)) {
            if (a->isEnabled()) {
                a->trigger();
                return true;
            }
            disabled = true;
        }
        // Painted buttons that are not Qt buttons offer an invokable click() of their own.
        QList<QWidget*> widgets = top->findChildren<QWidget*>(wanted);
        if (top->objectName() == wanted)
            widgets.prepend(top);
        for (QWidget* w : widgets) {
            // Qt buttons were already tried above. indexOfMethod gives -1 for a widget without an
            // invokable click().
            if (qobject_cast<QAbstractButton*>(w) || w->metaObject()->indexOfMethod("click()") < 0)
                continue;
            if (w->isEnabled() && w->isVisible()) {
                QMetaObject::invokeMethod(w, "click");
                return true;
            }
            disabled = true;
        }
    }
    if (why)
        *why = disabled ? "\"" + name + "\" is disabled; not clicked" : "no button or action named \"" + name + "\"";
    return false;
}

void InstallClickScript()
{
    const char* path = std::getenv("UI_CLICK_SCRIPT");
    // Nothing happens without a non-empty UI_CLICK_SCRIPT, or in a core application that has no
    // widgets.
    if (!path || !*path || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Every library that carries this layer (a plug-in loaded into the host, say) comes here too:
    // the script runs once in a process.
    constexpr const char* kInstalled = "korvantaClickScriptInstalled";
    // The flag is kept on the single application object of the process, so a second call from any
    // module returns here.
    if (qApp->property(kInstalled).toBool())
        return;
    qApp->setProperty(kInstalled, true);
    std::string error;
    auto steps = LoadClickScript(path, &error);
    if (!steps) {
        say(error);
        return;
    }
    // The filter is parented to the application, which deletes it; it removes itself from the
    // event-filter list once the first window shows.
    qApp->installEventFilter(new FirstShowWatch(std::move(*steps), qApp));
}

}  // namespace platform
