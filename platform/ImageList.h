// A list of same-sized images for trees, lists and the tray.
#pragma once
#include "platform/Component.h"
#include <commctrl.h>

class TImageList;

// A control that shows an image list. The list tells it when it goes, so that the control never
// draws from a freed list; the control, which never frees the list, says when it stops using it.
class TImageListUser {
public:
    virtual void ImageListGone(TImageList* list) = 0;

protected:
    ~TImageListUser() = default;
};

// Owns its image list handle: the only one that frees it.
class TImageList : public TComponent {
public:
    TImageList(TComponent* owner, int width = 16, int height = 16);
    ~TImageList() override;
    HIMAGELIST Handle() const { return FHandle; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const;
    int AddIcon(HICON icon);                       // copied; returns the index
    int AddMasked(HBITMAP bitmap, COLORREF mask);  // copied; returns the first index
    int AddColor(COLORREF color);                  // a plain square, for tests and place-holders
    // A new icon of image i; the caller destroys it.
    HICON GetIcon(int i) const;
    void Clear();
    void AddUser(TImageListUser* user);
    void RemoveUser(TImageListUser* user);

private:
    std::vector<TImageListUser*> FUsers;
    HIMAGELIST FHandle;
    int FWidth, FHeight;
};
