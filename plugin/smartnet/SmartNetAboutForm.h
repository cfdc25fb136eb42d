/*
 * The SmartNet plug-in's about box: the shared about form given a fixed title, converted by
 * platform::FromCp1252.
 */
#pragma once
// The SmartNet plug-in's about box.
#include "plugin/frame/OrvAboutForm.h"
#include "platform/ui/Codepage.h"

class TSmartNetAboutForm : public TOrvAboutForm {
    Q_OBJECT
public:
    explicit TSmartNetAboutForm(QWidget* owner = nullptr)
        : TOrvAboutForm(platform::FromCp1252("Trunking Decoder - Motorola SmartNet\xAE"), owner)
    {
    }
};
