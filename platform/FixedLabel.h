// A label of a fixed size, for layouts planned with room to spare: an auto-sized static paints
// its last glyph a little wider than it measures, which cuts the final character.
#pragma once
#include "platform/StdCtrls.h"

inline TLabel* MakeFixedLabel(TControl* parent, int left, int top, int width, int height, const String& text = "") {
    TLabel* l = new TLabel(parent);
    l->SetAutoSize(false);
    l->SetBounds(left, top, width, height);
    l->SetCaption(text);
    return l;
}
