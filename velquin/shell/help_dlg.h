#pragma once

#include <QDialog>

class QRect;
class QTreeWidget;

// "Hot Keys...": the command, hot key and description list.
class CHelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit CHelpDlg(QWidget* parent = nullptr);
    QTreeWidget* list() const { return m_list; }
    // As tall as every row needs within a screen of this available geometry, so nothing
    // scrolls; a screen too short for that gets a smaller font.
    void fitTo(const QRect& available);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidget* m_list;
};

// The about box.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
