/*
 * Builds the system information editor. The constructor copies the record's description and heard
 * radios into a sorted list of text items. Apply writes the description and aliases back by
 * matching each item's first four hex digits to a radio identity. The form runs Apply on the
 * owner's record when the edit is confirmed, then refreshes the shown description. The window
 * creates the form once and shows and raises the same one on later clicks.
 */
#include "plugin/smartnet/SmartNetEditorForm.h"

#include "components/QelStaticText.h"
#include "plugin/smartnet/SmartNetDBBrowseForm.h"
#include "plugin/smartnet/SmartNetForm.h"
#include "platform/ui/Codepage.h"

#include <cstdio>

namespace {

constexpr size_t kRadioAliasAt = 7;  // character 8, counted from 0
constexpr size_t kRadioAliasMax = 252;
constexpr size_t kDescriptionMax = 255;

}  // namespace

TSmartNetEditor::TSmartNetEditor(const TSmartNetSystemRecord& r)
    : TOrvAliasEditor(0, 0, kRadioAliasAt, kRadioAliasMax)
{
    Description = r.Description;
    for (const TSmartNetHeardRadio& radio : r.HeardRadios)
        RadioItems.push_back(SmartNetRadioItem(radio));
    Sort(RadioItems);
}

void TSmartNetEditor::Apply(TSmartNetSystemRecord& r) const
{
    // At most 255 characters are kept; a shorter description is stored whole.
    r.Description = Description.substr(0, kDescriptionMax);
    // Marks radios that already received an alias, so items with the same identity go to radios in
    // list order. For example, two radios 0x01A3 and two items starting "01A3" give one alias to
    // each.
    std::vector<bool> taken(r.HeardRadios.size(), false);
    for (size_t row = 0; row < RadioItems.size(); ++row) {
        const std::string& item = RadioItems[row];
        // The item's own identity, as a whole: its four digits and nothing more before the alias.
        if (item.size() > 4 && item[4] != ' ')
            continue;
        for (size_t i = 0; i < r.HeardRadios.size(); ++i) {
            char head[8];
            // The identity is printed as four zero-padded upper-case hex digits, so 0x1A3 becomes
            // "01A3" and compares with the item's head.
            std::snprintf(head, sizeof head, "%04X", unsigned(r.HeardRadios[i].Identity));
            if (!taken[i] && item.compare(0, 4, head) == 0) {
                // An item matching no untaken radio is dropped and changes nothing.
                r.HeardRadios[i].Alias = RadioAlias(row);
                taken[i] = true;
                break;
            }
        }
    }
}

TSmartNetEditorForm::TSmartNetEditorForm(TSmartNetForm& owner)
    : TSmartNetEditorHolder(owner.Record()),
      TOrvEditorForm(
          &owner, platform::FromCp1252("Motorola SmartNet\xAE System Information Editor"), Model,
          [this, &owner] {
              Model.Apply(owner.Record());
              owner.SysDescr->SetText(platform::FromCp1252(owner.Record().Description));
          },
          false)
{
    setObjectName("SmartNetEditorForm");
}

void TSmartNetForm::SysEditClick()
{
    // The form is held by a guarded pointer, so once it is destroyed a new one is made here.
    if (!EditorWindow)
        EditorWindow = new TSmartNetEditorForm(*this);
    EditorWindow->show();
    EditorWindow->raise();
}
