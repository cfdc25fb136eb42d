// The decoder window's mixers and volumes: the line the mixers control and whether they move
// together, the mixers given back at the close, automatic volume, the two volume sliders, and the
// sound input's reopening after the help window closed.
#include "plugin/frame/OrvDecoderForm.h"

#include "components/QelButton.h"
#include "components/QelTrackBar.h"
#include "components/QelVUBar.h"
#include "platform/ui/Application.h"

#include <QSignalBlocker>

#include <algorithm>

void SetTrackBarPosition(TQelTrackBar* bar, int32_t position)
{
    const QSignalBlocker quiet(bar);
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

void TOrvDecoderForm::setupMixers()
{
    state_.MixerLinked = false;
    if (MixerOut->MixerCount() > 0) {
        MixerOut->SetMixerNumber(0);
        MixerIn->SetMixerNumber(0);
        for (TOrvMixer* m : {MixerOut.get(), MixerIn.get()}) {
            int source = 0;
            m->SetSourceNumber(source);
            while (m->SourceType() != mlSrcLine && source + 1 < m->SourceCount())
                m->SetSourceNumber(++source);
        }
        savedMixers_.InVolume = MixerIn->Volume();
        setSoundVolume(int32_t(savedMixers_.InVolume));
        savedMixers_.OutVolume = MixerOut->Volume();
        savedMixers_.OutMute = MixerOut->Mute();
        // Two mixers on one line follow each other: nudge one and see whether the other moves.
        bool& linked = state_.MixerLinked;
        if (MixerOut->Volume() == MixerIn->Volume()) {
            linked = true;
            for (int i = 0; i < 2 && linked; ++i) {
                const uint32_t v = MixerIn->Volume();
                MixerIn->SetVolume(v >= 0x7FFF ? v - 1 : v + 1);
                platform::processMessages();
                linked = MixerOut->Volume() == MixerIn->Volume();
            }
        }
    } else {
        AutoVolume->setEnabled(false);
        SoundVolume->setEnabled(false);
        MuteData->setEnabled(false);
    }
}

void TOrvDecoderForm::restoreMixers()
{
    if (MixerOut->MixerCount() > 0) {
        MixerIn->SetVolume(savedMixers_.InVolume);
        MixerOut->SetMute(savedMixers_.OutMute);
        MixerOut->SetVolume(savedMixers_.OutVolume);
        MixerIn->SetMixerNumber(-1);
        MixerOut->SetMixerNumber(-1);
    }
}

void TOrvDecoderForm::AutoVolumeClick()
{
    state_.AutoVolume = AutoVolume->Checked();
    RxVolume->setEnabled(!state_.AutoVolume);
    SoundVolume->setEnabled(!state_.AutoVolume && MixerOut->MixerCount() > 0);
}

void TOrvDecoderForm::AutoAdjustVolume()
{
    if (!state_.AutoVolume || RetToCtrlEnabled())
        return;
    setRxVolume(AutoVolumeStep(state_.LevelMax, state_.LevelScale, state_.RxVolume));
    setSoundVolume(ScaledSoundVolume(state_.RxVolume, state_.RxVolumeMax, state_.SoundVolumeMax));
    sendRxVolume();
    sendSoundVolume();
}

void TOrvDecoderForm::setRxVolume(int32_t position)
{
    state_.RxVolume = std::clamp(position, 0, std::max(0, state_.RxVolumeMax));
    SetTrackBarPosition(RxVolume, state_.RxVolume);
}

void TOrvDecoderForm::setSoundVolume(int32_t position)
{
    state_.SoundVolume = std::clamp(position, 0, std::max(0, state_.SoundVolumeMax));
    SetTrackBarPosition(SoundVolume, state_.SoundVolume);
}

void TOrvDecoderForm::sendRxVolume() { CallHost(ORV_SET_VOLUME, state_.RxVolume); }

void TOrvDecoderForm::sendSoundVolume() { MixerIn->SetVolume(uint32_t(state_.SoundVolume)); }

void TOrvDecoderForm::RxVolumeChange()
{
    state_.RxVolume = RxVolume->value();
    sendRxVolume();
}

void TOrvDecoderForm::SoundVolumeChange()
{
    state_.SoundVolume = SoundVolume->value();
    sendSoundVolume();
}

void TOrvDecoderForm::MixerInVolumeChange() { setSoundVolume(int32_t(MixerIn->Volume())); }

void TOrvDecoderForm::ReopenWaveIn()
{
    if (WaveIn->IsOpen() || reopening_)
        return;
    // The error box of a failed open runs an event loop in which this timer goes on firing; one
    // open at a time, and a failure reported once: later ticks try again quietly.
    reopening_ = true;
    const int rc = reopenReported_ ? WaveIn->TryOpen() : WaveIn->Open();
    reopening_ = false;
    reopenReported_ = rc != 0;
}
