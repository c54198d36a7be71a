#pragma once

#include <QPixmap>
#include <QString>

#include <array>

class QWidget;

// The pictures of an image button, one per look, and which of them is shown. A path that
// does not load gives a null picture, and a null picture draws nothing.
class ImgSet
{
public:
    enum Role
    {
        Normal,
        Press,
        Hover,
        Expand,
        Disable,
        RoleCount
    };

    void load(Role role, const QString& path);
    void load(const QString& normal, const QString& press, const QString& hover, const QString& disable);
    // Shows the picture of `role` on `widget`, repainting it only when the picture changes.
    void show(Role role, QWidget* widget);
    Role current() const { return m_current; }
    bool has(Role role) const { return !m_images[role].isNull(); }
    // The look of a button that has just been enabled or disabled.
    Role enabledRole(bool on) const { return on || !has(Disable) ? Normal : Disable; }
    // Draws the shown picture over the whole widget, stretched to its size.
    void paint(QWidget* widget) const;
    void paint(QWidget* widget, Role role) const;
    static void paintPixmap(QWidget* widget, const QPixmap& image);

private:
    std::array<QPixmap, RoleCount> m_images;
    Role m_current = Normal;
};
