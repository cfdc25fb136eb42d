/*
 * Connects the SmartNet database to the shared browser window. Free functions turn a stored record
 * into the browser's texts and lists. TSmartNetBrowseSource reads the file through the owning
 * decoder window and keeps the last record it decoded in shown_, so control-channel questions are
 * answered for the system on display rather than the window's current one. TSmartNetForm's
 * handlers save the current system, make the browser once, and show or close it along with the
 * editor.
 */
#include "plugin/smartnet/SmartNetDBBrowseForm.h"

#include "plugin/frame/AliasEditor.h"
#include "plugin/smartnet/SmartNetEditorForm.h"
#include "plugin/smartnet/SmartNetForm.h"
#include "plugin/frame/SystemBrowse.h"
#include "platform/ui/Codepage.h"
#include "platform/ui/Application.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Masking to 16 bits keeps the text at exactly four digits, e.g. 0x1A2B gives "1A2B" and 0x2F
// gives "002F".
std::string Hex4(unsigned value)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", value & 0xFFFFu);
    return buf;
}

}  // namespace

std::string SmartNetRadioItem(const TSmartNetHeardRadio& radio) { return Hex4(radio.Identity) + " - " + radio.Alias; }

TOrvBrowseView SmartNetBrowseView(const TSmartNetSystemRecord& r)
{
    TOrvBrowseView v = BrowseSystemView(r);
    for (const TSmartNetHeardRadio& radio : r.HeardRadios)
        v.HeardRadios.push_back(SmartNetRadioItem(radio));
    TOrvAliasEditor::Sort(v.HeardRadios);
    return v;
}

int64_t SmartNetControlChannelFrequency(const TSmartNetSystemRecord& r, size_t k)
{
    return BrowseControlChannelFrequency(r, k);
}

void TSmartNetBrowseSource::SaveSystem() { owner_.SaveSystem(); }

std::vector<std::string> TSmartNetBrowseSource::SystemIDs()
{
    // A missing, locked or damaged file lists nothing, without a message.
    return BrowseSystemIDs(owner_.Database().Storage());
}

std::string TSmartNetBrowseSource::CurrentID()
{
    const uint16_t id = owner_.Record().SystemIdentity;
    // An empty string stands for no current system, so the browser has nothing to mark.
    return id == kSmartNetNoSystem ? std::string() : Hex4(id);
}

bool TSmartNetBrowseSource::ShowSystem(const std::string& id, TOrvBrowseView& view)
{
    TStoredEntry entry;
    if (!BrowseReadEntry(owner_.Database().Storage(), id, entry))
        return false;
    // On a failed read shown_ keeps the previously shown system; on success the later
    // ControlFrequency and ControlChannelFrequency answers come from this record.
    shown_ = DecodeSmartNetSystem(entry);
    view = SmartNetBrowseView(shown_);
    return true;
}

void TSmartNetBrowseSource::Tune(int32_t hz)
{
    if (owner_.RetToCtrlEnabled())
        owner_.RetToCtrlClick();
    // The false flag sets this apart from the decoder's own tunes, which pass true.
    owner_.TuneHost(hz, false);
}

TSmartNetDBBrowseForm::TSmartNetDBBrowseForm(TSmartNetForm& owner)
    : TSmartNetBrowseSourceHolder(owner),
      TOrvDBBrowseForm(&owner, platform::FromCp1252("Motorola SmartNet\xAE Database Browser"), Source,
                       TOrvBrowseLayout{382, false, true})
{
    setObjectName("SmartNetDBBrowseForm");
}

void TSmartNetForm::DBBrowseClick()
{
    // Saving first lets the browser list the file with the current system's latest state in it.
    SaveSystem();
    platform::processMessages();
    // The browser is made on the first click only; later clicks show and raise the same window.
    if (!BrowserWindow)
        BrowserWindow = new TSmartNetDBBrowseForm(*this);
    BrowserWindow->show();
    BrowserWindow->raise();
}

void TSmartNetForm::CloseBrowserEditor()
{
    // Each window is checked on its own, so this works when either one was never opened.
    if (BrowserWindow)
        BrowserWindow->close();
    if (EditorWindow)
        EditorWindow->close();
}
