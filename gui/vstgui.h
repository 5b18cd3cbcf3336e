#pragma once
// The whole toolkit: frame, views, controls, bitmaps, colours, draw context.
#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/CFrame.h"
#include "gui/CView.h"
#include "gui/Controls.h"
#include "gui/FrameBackend.h"
#include "gui/GuiTypes.h"
#include "gui/Surface.h"
