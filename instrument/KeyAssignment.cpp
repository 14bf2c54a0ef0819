// MIDI intake and key assignment: what acts at once when a message arrives, the time-ordered
// queue, the drain at the start of every control period, and notes, sustain, pitch bend, the
// modulation wheel and controllers turned into voice starts and releases, source values and
// trigger flags.

#include "instrument/Vantrel.h"
#include "midi/MidiStatus.h"

namespace
{
// Status nibbles of the channel messages the instrument reads; the channel is not looked at.
using midi::kControlChange;
using midi::kNoteOff;
using midi::kNoteOn;
using midi::kPitchBend;
using midi::kProgramChange;

constexpr int kModWheelController = 1;
constexpr int kSustainController = 64;
// Channel mode messages "All Sound Off" and "All Notes Off" release every key at once.
constexpr int kAllSoundOff = 120;
constexpr int kAllNotesOff = 123;
// Controllers below this number may be learned; the rest are channel mode messages.
constexpr int kLearnableControllers = 120;

constexpr int kHighestKey = 127;
constexpr double kDataMax = 127.0;
// A 14-bit pitch bend is centred on 8192 (= 64 * 128), its data bytes carry 7 bits each.
constexpr int kBendCentreMsb = 64;
constexpr int kDataBytePlaces = 128;
constexpr double kBendHalfSpan = 8192.0;
} // namespace

void Vantrel::ProcessMidiMsg(const MidiMessage& msg) noexcept
{
    if (MidiThru())
    {
        SendMidiMsg(msg);
    }
    // Every message that sounds waits for the control period it falls in, all notes off and
    // program changes too: they act at that period's start, never after their sample and at
    // most one period before it, however the host cuts its blocks.
    switch (msg.Kind())
    {
    case kNoteOff:
    case kNoteOn:
    case kPitchBend:
    case kProgramChange:
        mEventQueue.Add(msg);
        break;
    case kControlChange:
    {
        const int controller = msg.data1;
        if (controller < kLearnableControllers)
        {
            // While learning waits for a controller, the controller is learned, not played.
            if (!(LearnArmed() && TakeLearnController(controller)))
            {
                mEventQueue.Add(msg);
            }
        }
        else if (controller == kAllSoundOff || controller == kAllNotesOff)
        {
            mEventQueue.Add(msg);
        }
        break;
    }
    default:
        break;
    }
}

void Vantrel::DrainEvents(int period) noexcept
{
    for (const MidiMessage* next = mEventQueue.Peek(); next && next->offset < period;
         next = mEventQueue.Peek())
    {
        const MidiMessage msg = *next;
        mEventQueue.Consume();
        HandleQueuedMessage(msg);
    }
    mEventQueue.EndDrain(period);
}

void Vantrel::HandleQueuedMessage(const MidiMessage& msg) noexcept
{
    switch (msg.Kind())
    {
    case kNoteOn:
        if (msg.data2 > 0)
        {
            NoteOn(msg.data1, msg.data2);
        }
        else
        {
            NoteOff(msg.data1);
        }
        break;
    case kNoteOff:
        NoteOff(msg.data1);
        break;
    case kPitchBend:
        mPitchBend = ((msg.data2 - kBendCentreMsb) * kDataBytePlaces + msg.data1) / kBendHalfSpan;
        mPitchBendPositive = (mPitchBend + 1.0) / 2.0;
        break;
    case kControlChange:
        if (msg.data1 == kAllSoundOff || msg.data1 == kAllNotesOff)
        {
            AllNotesOff();
        }
        else
        {
            ControllerChange(msg.data1, msg.data2);
        }
        break;
    case kProgramChange:
        if (msg.data1 < NPrograms())
        {
            MidiProgramChange(msg.data1);
        }
        break;
    default:
        break;
    }
}

int Vantrel::ChooseVoice(int key) const noexcept
{
    // A key always returns to the voice that last played it, whatever that voice's state.
    for (int v = 0; v < kVoices; ++v)
    {
        if (mVoices.voice(v).key() == key)
        {
            return v;
        }
    }
    for (int v = 0; v < kVoices; ++v)
    {
        if (!mVoices.voice(v).isActive())
        {
            return v;
        }
    }
    // Every voice sounds (releasing ones included): the one started longest ago.
    int oldest = 0;
    for (int v = 1; v < kVoices; ++v)
    {
        if (mVoices.voice(v).serial() < mVoices.voice(oldest).serial())
        {
            oldest = v;
        }
    }
    return oldest;
}

void Vantrel::NoteOn(int key, int velocity) noexcept
{
    if (key > kHighestKey)
    {
        return;
    }
    mHeldKeys.Set(key, velocity);
    KeyVoice& voice = mVoices.voice(ChooseVoice(key));
    ++mNoteSerial;
    mGeg.keyPressed(mHeldKeys.Size());
    mTriggers[static_cast<std::size_t>(TriggerSource::kMultiple)] = true;
    if (mHeldKeys.Size() == 1)
    {
        mTriggers[static_cast<std::size_t>(TriggerSource::kSingle)] = true;
    }
    mLastKey = key * 2.0 / kDataMax - 1.0;
    voice.start(key, mNoteSerial);
}

void Vantrel::NoteOff(int key) noexcept
{
    mHeldKeys.Remove(key);
    mGeg.keyReleased(mHeldKeys.Size());
    for (int v = 0; v < kVoices; ++v)
    {
        KeyVoice& voice = mVoices.voice(v);
        if (voice.isActive() && voice.key() == key)
        {
            voice.setKeyDown(false);
            if (!voice.isSustained() && !voice.isHoldLatched())
            {
                voice.release();
            }
            return;
        }
    }
}

void Vantrel::SustainPedal(int value) noexcept
{
    const bool down = value != 0;
    for (int v = 0; v < kVoices; ++v)
    {
        KeyVoice& voice = mVoices.voice(v);
        voice.setSustained(down);
        if (!down && !voice.isKeyDown() && !voice.isHoldLatched())
        {
            voice.release();
        }
    }
}

void Vantrel::AllNotesOff() noexcept
{
    mHeldKeys.Clear();
    for (int v = 0; v < kVoices; ++v)
    {
        KeyVoice& voice = mVoices.voice(v);
        voice.setSustained(false);
        voice.setKeyDown(false);
        if (!voice.isHoldLatched())
        {
            voice.release();
        }
    }
}

void Vantrel::ControllerChange(int controller, int value) noexcept
{
    if (controller == kModWheelController)
    {
        mModWheelPositive = value / kDataMax;
        mModWheel = 2.0 * value / kDataMax - 1.0;
        mExternal.controllerIntake(controller, value);
        return;
    }
    if (controller == kSustainController)
    {
        SustainPedal(value);
        mExternal.controllerIntake(controller, value);
        return;
    }
    mExternal.controllerIntake(controller, value);
    const int paramIdx = LearnedParameter(controller);
    if (paramIdx < 0 || paramIdx >= NParams())
    {
        return;
    }
    const double normalized = value / kDataMax;
    if (GetParam(paramIdx)->GetNormalized() != normalized)
    {
        // Host informed and change handling run as if the panel's knob had moved, and the knob
        // moves with it (the editor only stores the value here).
        SetParameter(paramIdx, normalized, ParamSource::MidiLearn);
    }
}
