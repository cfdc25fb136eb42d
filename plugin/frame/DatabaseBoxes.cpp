/*
 * Shows each database notice as an OK box, owned by the window only for owned notices, then writes
 * a non-empty detail line to standard error once Show returns.
 */
#include "plugin/frame/DatabaseBoxes.h"

#include "platform/ui/MessageBox.h"

#include <cstdio>

namespace {

// The box's button and icon flags for a notice.
unsigned Flags(const TDatabaseNotice& notice)
{
    // A notice with Icon off gets a bare OK box whatever its kind.
    if (!notice.Icon)
        return platform::MB_OK;
    return platform::MB_OK |
           (notice.Kind == TNoticeKind::nkWarning ? platform::MB_ICONWARNING : platform::MB_ICONERROR);
}

}  // namespace

void TDatabaseBoxes::Notify(const TDatabaseNotice& notice)
{
    platform::MessageBox::Show(notice.Text, notice.Caption, Flags(notice), notice.Owned ? owner_ : nullptr);
    if (!notice.Detail.empty())
        std::fprintf(stderr, "%s\n", notice.Detail.c_str());
}
