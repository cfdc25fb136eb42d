// The decoder window's help (the Help button, '?' on a control, F1), its about box, and the
// system's power events.
#include "plugin/frame/OrvDecoderForm.h"

#include "plugin/frame/OrvAboutForm.h"
#include "platform/ui/Help.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>

namespace {

constexpr int kHelpContextPopup = 8;  // the '?' of the window on a control
constexpr int kHelpContextF1 = 1;     // F1: the help file at a context

}  // namespace


// Returns 1 only to the suspend query and 0 otherwise; a suspend stops the secondary receiver and
// a resume starts it again.
int TOrvDecoderForm::OnPowerBroadcast(int event)
{
    switch (event) {
    case pbtQuerySuspend:
        return 1;
    case pbtSuspend:
        StopSecondaryReceiver();
        break;
    case pbtResumeSuspend:
        StartSecondaryReceiver();
        break;
    default:
        break;
    }
    return 0;
}

// The '?' popup is shown here at once and callHelp is cleared so the caller does not show it
// again; any other command leaves callHelp set for the caller. The result is always true.
bool TOrvDecoderForm::FormHelp(int command, int data, bool& callHelp)
{
    if (command == kHelpContextPopup) {
        callHelp = false;
        platform::help().ShowContext(pluginDir_ + config_.HelpFile, data);
    } else {
        callHelp = true;
    }
    return true;
}

// Walks up from the control through its parents, stopping before this window, and returns the
// first help-context property found; with none found, or a null control, the window's configured
// context is used.
int TOrvDecoderForm::HelpContextOf(const QWidget* control) const
{
    for (const QWidget* w = control; w && w != this; w = w->parentWidget()) {
        const QVariant context = w->property(kHelpContextProperty);
        if (context.isValid())
            return context.toInt();
    }
    return config_.HelpContext;
}

void TOrvDecoderForm::ApplicationHelp(int command, int context)
{
    bool callHelp = true;
    FormHelp(command, context, callHelp);
    if (callHelp)
        platform::help().ShowContext(pluginDir_ + config_.HelpFile, context);
}

bool TOrvDecoderForm::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    // Only the What's-This query, the What's-This click and key presses are handled; all other
    // events, and every event while closing, pass through.
    if (type != QEvent::QueryWhatsThis && type != QEvent::WhatsThis && type != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || closing_)
        return false;
    // This window, or a window it owns (browser, editor, about box).
    bool ours = false;
    // The walk starts at the widget itself, so this window counts as ours too.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p == this) {
            ours = true;
            break;
        }
    if (!ours)
        return false;
    switch (type) {
    case QEvent::QueryWhatsThis:
        // Accepting the query lets Qt treat the widget as having What's-This help.
        e->accept();
        return true;
    case QEvent::WhatsThis:
        ApplicationHelp(kHelpContextPopup, HelpContextOf(w));
        return true;
    default:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1 && static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
            // F1 inside this window uses the focused control's context; in an owned window of its
            // own, this window's context is used, since HelpContextOf(this) stops at once.
            ApplicationHelp(kHelpContextF1, HelpContextOf(w->window() == this ? w : this));
            return true;
        }
        return false;
    }
}

void TOrvDecoderForm::HelpButtonClick() { platform::help().ShowTopic(pluginDir_ + config_.HelpFile, config_.HelpTopic); }

QWidget* TOrvDecoderForm::CreateAboutForm() { return new TOrvAboutForm(QString::fromStdString(config_.AboutLine)); }

void TOrvDecoderForm::AboutButtonClick()
{
    // Created on the first click and kept for later ones; it is shown modally only when it is a
    // QDialog.
    if (!AboutForm)
        AboutForm = CreateAboutForm();
    if (auto* dialog = qobject_cast<QDialog*>(AboutForm))
        dialog->exec();
}
