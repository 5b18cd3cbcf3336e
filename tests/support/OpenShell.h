#pragma once
// A shell, or a product or test plug-in built on it, whose state a test may
// read and set directly: the shell keeps that state protected from everything
// but itself and the products derived from it.
#include "plugin/VSTPellinBase.h"

template <class Shell>
class OpenShell : public Shell {
public:
    using Shell::Shell;

    using VSTPellinBase::chunkText;
    using VSTPellinBase::controllerValues;
    using VSTPellinBase::currentSlot;
    using VSTPellinBase::deferProgramChanges;
    using VSTPellinBase::enabled;
    using VSTPellinBase::engine;
    using VSTPellinBase::loadUserMidiLearn;
    using VSTPellinBase::moduleUndoStacks;
    using VSTPellinBase::pendingEvents;
    using VSTPellinBase::pendingProgram;
    using VSTPellinBase::pieceEvents;
    using VSTPellinBase::programs;
    using VSTPellinBase::storeValue;
    using VSTPellinBase::tempo;
    using VSTPellinBase::tempoChanged;
    using VSTPellinBase::transport;
};
