/*
 * Builds two 16×16 image lists of flat-colour images, added in the order the model's constants
 * count them: four folder states, each as an unselected then a selected shade (eight images), and
 * three file states.
 */
#include "ui/FolderImages.h"

TImageList* MakeFolderImages(TComponent* owner) {
    auto* images = new TImageList(owner, 16, 16);
    const COLORREF shades[][2] = {{RGB(200, 170, 60), RGB(240, 210, 90)},   // plain
                                  {RGB(40, 150, 40), RGB(80, 200, 80)},     // chosen
                                  {RGB(40, 90, 200), RGB(90, 140, 240)},    // filtered
                                  {RGB(170, 40, 40), RGB(220, 90, 90)}};    // missing
    // Image 2k is state k's unselected shade and 2k+1 its selected shade, so "chosen" is images 2
    // and 3.
    for (const auto& s : shades) {
        images->AddColor(s[0]);
        images->AddColor(s[1]);
    }
    return images;
}

TImageList* MakeFileStateImages(TComponent* owner) {
    auto* images = new TImageList(owner, 16, 16);
    images->AddColor(RGB(40, 150, 40));   // chosen
    images->AddColor(RGB(40, 90, 200));   // filtered
    images->AddColor(RGB(170, 170, 170)); // excluded
    return images;
}
