// The pointer shapes of the patch pane. The pen and the three hands are our
// own pictures (drawn at twice the size for dense screens); the cross, the
// arrow and the busy pointer are the platform's.
#pragma once
#include <QCursor>

#include "engine/editor_host.h"

QCursor PatchCursor(CursorKind kind);
