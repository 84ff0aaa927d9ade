#pragma once

class SonarImage;

// Points a painter (anything with setImage(SonarImage*)) at an image for one scope, normally
// the body of GuardedSonarImage::with, and takes it away again at the end, so the painter
// never holds the image outside the lock.
template <typename Painter> class ImageBinding {
public:
    ImageBinding(Painter& painter, SonarImage& image) : m_painter(painter) { m_painter.setImage(&image); }
    ~ImageBinding() { m_painter.setImage(nullptr); }
    ImageBinding(const ImageBinding&) = delete;
    ImageBinding& operator=(const ImageBinding&) = delete;

private:
    Painter& m_painter;
};
