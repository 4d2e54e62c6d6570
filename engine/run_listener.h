// What a run tells whoever started it, besides its log lines (which go to
// the session's log): how far it has got, and that it ended
// (zun/document.h).
#pragma once
#include "zun/document.h"

using RunListener = zun::RunListener;
