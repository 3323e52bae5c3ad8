// An edit that takes only the characters its mask allows at each position.
#pragma once
#include "platform/StdCtrls.h"

// Mask characters: 0 digit (required), 9 digit, L letter (required), l letter, A letter or digit
// (required), a letter or digit, C any character (required), c any character. Other characters
// are not allowed. A leading "!" and a ";..." tail (save-literals flag, blank character) are
// accepted and ignored: literals are never kept, an unfilled position is simply absent.
class TMaskEdit : public TEdit {
public:
    explicit TMaskEdit(TControl* parent) : TEdit(parent) {}
    void SetEditMask(const String& mask);
    const String& EditMask() const { return FMask; }
    // The text with every character the mask does not allow at its place removed.
    String Filter(const String& text) const;
    void SetCaption(const String& s) override;
    void Dispatch(TMessage& msg) override;

private:
    bool Allows(size_t position, char c) const;
    String FMask;      // as given
    String FPositions; // the mask characters only
};
