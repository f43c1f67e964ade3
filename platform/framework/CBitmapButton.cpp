/*
 * Loads a bitmap button's released and pushed images, scaled for the screen, and hands raw
 * pointers to them to the button's window model, which draws them. The object owns the images and
 * the window only borrows them, so the destructor clears the window's pointers.
 */
#include "platform/framework/CBitmapButton.h"

#include "platform/winapi/Bitmap.h"
#include "platform/winapi/DialogUnits.h"

namespace {

// The image as large as this screen wants it (see BitmapPixelsForScreen).
std::unique_ptr<Bitmap> LoadForScreen(UINT id)
{
    // An id of 0 means no image, without a resource lookup.
    std::unique_ptr<Bitmap> image = id ? LoadBitmapResource(static_cast<int>(id)) : nullptr;
    if (!image)
        return nullptr;
    const int width = BitmapPixelsForScreen(image->width), height = BitmapPixelsForScreen(image->height);
    // Returned unscaled when the screen needs no enlargement.
    if (width == image->width && height == image->height)
        return image;
    return ScaleBitmap(*image, width, height);
}

}   // namespace

CBitmapButton::CBitmapButton() = default;

CBitmapButton::~CBitmapButton()
{
    // The window may outlive us; it must not keep pointers to our images.
    if (m_hWnd && IsWindow(m_hWnd)) {
        m_hWnd->imageUp = nullptr;
        m_hWnd->imageDown = nullptr;
    }
}

BOOL CBitmapButton::LoadBitmaps(UINT idReleased, UINT idPushed, UINT, UINT)
{
    m_released = LoadForScreen(idReleased);
    m_pushed = LoadForScreen(idPushed);
    ShowImages();
    // Only the released image decides success; a missing pushed image is allowed.
    return m_released ? TRUE : FALSE;
}

void CBitmapButton::ShowImages()
{
    // Without a live window the images are only kept.
    if (!m_hWnd || !IsWindow(m_hWnd))
        return;
    m_hWnd->imageUp = m_released.get();
    m_hWnd->imageDown = m_pushed.get();
    if (m_hWnd->view)
        m_hWnd->view->Changed();
}

void CBitmapButton::SizeToContent()
{
    // Uses the size after scaling for the screen.
    if (!m_released || !m_hWnd)
        return;
    MoveWindow(m_hWnd, m_hWnd->rect.left, m_hWnd->rect.top, m_released->width, m_released->height, TRUE);
}
