// The four functions the host looks up in libsarvik.so.
#include "plugin/frame/OrvPluginExports.h"
#include "plugin/smartnet/SmartNetForm.h"

ORV_PLUGIN_EXPORTS(TSmartNetForm, "Motorola SmartNet\xAE", TSmartNetForm::kDatabaseName)
