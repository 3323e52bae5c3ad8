// The images of the folder trees and file lists of the dialogs, in the order the image and
// state constants of the model count them.
#pragma once
#include "platform/ImageList.h"

// Folder trees: plain, chosen, filtered, missing, each followed by its selected form.
TImageList* MakeFolderImages(TComponent* owner);
// File lists: chosen, filtered, excluded.
TImageList* MakeFileStateImages(TComponent* owner);
