/*
 * Draws four 16-pixel icons in code and builds the nodes of a database browser tree from them.
 * AddTreeNode makes a node with one of those icons and, when given placeholder text, a child that
 * uses the next icon in order. AddObjectGroupNode builds a group node and one child per object
 * name, storing the object kind in item data on both and a group flag on the group only.
 * ObjectKindOf and TreeLevelOf read that data back: tagged nodes report a group or object level,
 * and all other nodes report their depth, capped at kIndex.
 */
#include "app/window/tree_nodes.h"

#include <QPainter>
#include <QPixmap>
#include <QTreeWidgetItem>
#include <algorithm>

namespace app {
namespace {

// Width and height of every icon in pixels.
constexpr int kSize = 16;

// Filled transparent so that the corners an icon leaves unpainted show the tree's own background.
QPixmap Blank() {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Draws a cylinder, and the order of steps matters: body rectangle, bottom ellipse, a borderless
// fill over the body that hides the rectangle's lower edge and the ellipse's upper arc, then the
// lighter top ellipse drawn last so it lies over the body.
QIcon Database() {
  QPixmap pixmap = Blank();
  QPainter paint(&pixmap);
  paint.setRenderHint(QPainter::Antialiasing);
  paint.setPen(QColor(40, 60, 120));
  paint.setBrush(QColor(120, 160, 230));
  // With antialiasing on, the half-pixel coordinates place one-pixel outlines on pixel centres so
  // they stay sharp.
  paint.drawRect(QRectF(2.5, 3.5, 11, 9));
  paint.drawEllipse(QRectF(2.5, 10, 11, 5));
  paint.setPen(Qt::NoPen);
  paint.drawRect(QRectF(3, 4, 10, 8.5));
  paint.setPen(QColor(40, 60, 120));
  paint.setBrush(QColor(170, 200, 245));
  paint.drawEllipse(QRectF(2.5, 1, 11, 5));
  return QIcon(pixmap);
}

// Drawn without antialiasing on whole pixels: a white sheet, a green header band, then two row
// lines and two column lines that stop at the header.
QIcon Table() {
  QPixmap pixmap = Blank();
  QPainter paint(&pixmap);
  paint.setPen(QColor(60, 60, 60));
  paint.setBrush(Qt::white);
  paint.drawRect(1, 2, 13, 11);
  paint.fillRect(2, 3, 12, 3, QColor(90, 140, 90));
  for (int y : {6, 9})
    paint.drawLine(1, y, 14, y);
  for (int x : {5, 10})
    paint.drawLine(x, 6, x, 13);
  return QIcon(pixmap);
}

// A key: a ring at the left, a shaft to the right and two short teeth hanging from it, with a
// 1.5-pixel pen.
QIcon Index() {
  QPixmap pixmap = Blank();
  QPainter paint(&pixmap);
  paint.setRenderHint(QPainter::Antialiasing);
  paint.setPen(QPen(QColor(150, 110, 20), 1.5));
  paint.setBrush(QColor(235, 190, 60));
  paint.drawEllipse(QRectF(1.5, 4.5, 6, 6));
  paint.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 7.5));
  paint.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 10.5));
  paint.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 9.5));
  return QIcon(pixmap);
}

// A page with three text lines.
QIcon Object() {
  QPixmap pixmap = Blank();
  QPainter paint(&pixmap);
  paint.setPen(QColor(90, 70, 130));
  paint.setBrush(QColor(245, 240, 255));
  paint.drawRect(3, 1, 10, 13);
  for (int y : {4, 7, 10})
    paint.drawLine(5, y, 11, y);
  return QIcon(pixmap);
}

// The data of group and object nodes: the kind, and whether it is a group.
constexpr int kObjectKindRole = Qt::UserRole + 1;
// Both roles lie above Qt::UserRole, so they do not clash with the roles Qt itself uses for text,
// icons and the like.
constexpr int kObjectGroupRole = Qt::UserRole + 2;

}  // namespace

// A null node, or a node never tagged by AddObjectGroupNode, has no valid data in the kind role
// and gives nullopt. The kind is stored as an int and cast back here.
std::optional<uniaccess::Backend::ObjectKind> ObjectKindOf(const QTreeWidgetItem* node) {
  const QVariant kind = node != nullptr ? node->data(0, kObjectKindRole) : QVariant();
  if (!kind.isValid())
    return std::nullopt;
  return static_cast<uniaccess::Backend::ObjectKind>(kind.toInt());
}

// Tagged nodes are decided by the group flag alone, whatever their depth. Any other node must not
// be null, since its parents are walked.
TreeLevel TreeLevelOf(const QTreeWidgetItem* node) {
  if (ObjectKindOf(node)) {
    return node->data(0, kObjectGroupRole).toBool() ? TreeLevel::kObjectGroup : TreeLevel::kObject;
  }
  // Counts ancestors: a top-level node gives 0 and its child gives 1. Nodes at or below the kIndex
  // depth all report kIndex.
  int level = 0;
  for (const QTreeWidgetItem* parent = node->parent(); parent != nullptr;
       parent = parent->parent()) {
    ++level;
  }
  return static_cast<TreeLevel>(std::min(level, static_cast<int>(TreeLevel::kIndex)));
}

// The new item is handed to its parent in the constructor, so the tree owns it and the caller only
// borrows the pointer.
QTreeWidgetItem* AddTreeNode(QTreeWidgetItem* parent, const QString& text, TreeImage image,
                             const char* placeholder) {
  auto* node = new QTreeWidgetItem(parent, QStringList{text});
  node->setIcon(0, TreeIcon(image));
  if (placeholder != nullptr) {
    // The placeholder child takes the icon of the TreeImage value after the node's own, which is
    // the next entry in TreeIcon's array.
    auto* child = new QTreeWidgetItem(node, QStringList{placeholder});
    child->setIcon(0, TreeIcon(static_cast<TreeImage>(static_cast<int>(image) + 1)));
  }
  return node;
}

// Both the group and each object carry the kind, but only the group carries the flag, so
// TreeLevelOf can tell kObjectGroup from kObject.
QTreeWidgetItem* AddObjectGroupNode(QTreeWidgetItem* database, const QString& caption,
                                    uniaccess::Backend::ObjectKind kind,
                                    const platform::StringList& names) {
  QTreeWidgetItem* group = AddTreeNode(database, caption, TreeImage::kObject);
  group->setData(0, kObjectKindRole, static_cast<int>(kind));
  group->setData(0, kObjectGroupRole, true);
  for (const std::string& name : names) {
    QTreeWidgetItem* object =
        AddTreeNode(group, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                    TreeImage::kObject);
    object->setData(0, kObjectKindRole, static_cast<int>(kind));
  }
  return group;
}

// Built once, on the first call, as a function-local static. Callers get a reference to the shared
// icon. The index is the enum's int value, in the order Database, Table, Index, Object.
const QIcon& TreeIcon(TreeImage image) {
  static const QIcon icons[] = {Database(), Table(), Index(), Object()};
  return icons[static_cast<int>(image)];
}

}  // namespace app
