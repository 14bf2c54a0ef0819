// The VST 2.4 editor opcodes. The host calls them on its user-interface thread; they take the
// editor lock only, so a block of audio never waits for the panel to draw. The editor itself
// takes the instance lock briefly when a control changes a parameter.
#include "framework/vst2/IPlugVST.h"

bool IPlugVST::IsEditorOpcode(int32_t opcode)
{
    return opcode == effEditGetRect || opcode == effEditOpen || opcode == effEditClose ||
           opcode == effEditIdle || opcode == effIdle;
}

void IPlugVST::SyncEditorRect()
{
    if (const IPlugEditor* editor = mPlug.GetEditor())
    {
        if (!(mAEffect.flags & effFlagsHasEditor) || mEditorRect.right != editor->Width() ||
            mEditorRect.bottom != editor->Height())
        {
            SetEditorRect(editor->Width(), editor->Height());
        }
    }
}

intptr_t IPlugVST::DispatchEditor(int32_t opcode, void* ptr)
{
    if (opcode == effEditClose)
    {
        // A host may close from a thread of its own while our menu or box holds the editor
        // lock on its UI thread: that menu ends first, so the close does not wait for a person.
        if (IPlugEditor* editor = mPlug.GetEditor())
        {
            editor->DismissModal();
        }
    }
    std::lock_guard<std::recursive_mutex> lock(mEditorMutex);
    IPlugEditor* editor = mPlug.GetEditor();
    switch (opcode)
    {
    case effEditGetRect:
        // The record stays valid (and unchanged) until the next call: it is a member.
        if (ptr)
        {
            SyncEditorRect();
            *static_cast<ERect**>(ptr) = editor ? &mEditorRect : nullptr;
        }
        return editor ? 1 : 0;
    case effEditOpen:
        // A second open without a close moves the panel to the new parent window.
        return editor && editor->OpenWindow(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
        {
            editor->CloseWindow();
        }
        return editor ? 1 : 0;
    case effEditIdle:
        if (editor)
        {
            {
                std::lock_guard<std::recursive_mutex> instance(mPlug.Mutex());
                mPlug.OnIdle();
            }
            editor->EditorIdle();
        }
        return editor ? 1 : 0;
    case effIdle: // the host's own idle: the idle hook, without pumping the editor's window
    {
        std::lock_guard<std::recursive_mutex> instance(mPlug.Mutex());
        mPlug.OnIdle();
        return 0;
    }
    default:
        return 0;
    }
}
