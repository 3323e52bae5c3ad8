/*
 * Wraps a 32-bit masked image list whose handle this object creates and destroys, and keeps a list
 * of users that it tells before the handle goes.
 */
#include "platform/ImageList.h"

#include <algorithm>

TImageList::TImageList(TComponent* owner, int width, int height)
    : TComponent(owner), FHandle(ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 4, 4)), FWidth(width),
      FHeight(height) {}

TImageList::~TImageList() {
    std::vector<TImageListUser*> users;
    // Swapped out first, so a user that calls RemoveUser from ImageListGone does not change the
    // vector being walked.
    users.swap(FUsers);
    for (TImageListUser* u : users) u->ImageListGone(this);
    ImageList_Destroy(FHandle);
}

void TImageList::AddUser(TImageListUser* user) {
    // Duplicates are ignored, so a user holding the list in two places is told once.
    if (std::find(FUsers.begin(), FUsers.end(), user) == FUsers.end()) FUsers.push_back(user);
}
void TImageList::RemoveUser(TImageListUser* user) {
    FUsers.erase(std::remove(FUsers.begin(), FUsers.end(), user), FUsers.end());
}

int TImageList::Count() const { return ImageList_GetImageCount(FHandle); }
int TImageList::AddIcon(HICON icon) { return ImageList_AddIcon(FHandle, icon); }
int TImageList::AddMasked(HBITMAP bitmap, COLORREF mask) { return ImageList_AddMasked(FHandle, bitmap, mask); }

int TImageList::AddColor(COLORREF color) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, FWidth, FHeight);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, FWidth, FHeight};
    // Magenta marks the 2-pixel border as transparent: a 16x16 list gets a 12x12 square, and a
    // colour that is itself magenta comes out fully transparent.
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, magenta);
    DeleteObject(magenta);
    RECT inner{2, 2, FWidth - 2, FHeight - 2};
    HBRUSH fill = CreateSolidBrush(color);
    FillRect(dc, &inner, fill);
    DeleteObject(fill);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    int i = ImageList_AddMasked(FHandle, bmp, RGB(255, 0, 255));
    DeleteObject(bmp);
    return i;
}

HICON TImageList::GetIcon(int i) const { return ImageList_GetIcon(FHandle, i, ILD_NORMAL); }
void TImageList::Clear() { ImageList_RemoveAll(FHandle); }
