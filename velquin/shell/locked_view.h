#pragma once

#include "display/view/pelorin_view.h"

#include <functional>
#include <mutex>

// The view as the shell uses it: a frame is composed while the data thread is kept from
// painting into the sonar image, so no frame shows a half-painted shot.
class LockedView : public CPelorinView {
    Q_OBJECT
public:
    LockedView(SonarSettings& settings, const CSonarBitmap& colours, std::function<std::mutex&()> imageMutex,
               QWidget* parent = nullptr)
        : CPelorinView(settings, colours, parent), m_imageMutex(std::move(imageMutex))
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        std::lock_guard<std::mutex> lock(m_imageMutex());
        CPelorinView::paintEvent(event);
    }

private:
    std::function<std::mutex&()> m_imageMutex;
};
