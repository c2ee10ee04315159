#pragma once
// Facts of the database tree's nodes: their level (root, database, table,
// index entry, object group, object), their small pictures drawn in code (a
// database as a cylinder, a table as a grid, an index as a key, another
// object as a page of text), and adding a node.

#include <QIcon>
#include <QString>
#include <optional>

#include "app/commands/command_host.h"
#include "platform/string_list.h"
#include "uniaccess/backend.h"

class QTreeWidgetItem;

namespace app {

enum class TreeImage { kDatabase = 0, kTable = 1, kIndex = 2, kObject = 3 };

const QIcon& TreeIcon(TreeImage image);

// By depth, except for object group and object nodes, which say so.
TreeLevel TreeLevelOf(const QTreeWidgetItem* node);
// The kind of an object group or object node; none for other nodes.
std::optional<uniaccess::Backend::ObjectKind> ObjectKindOf(const QTreeWidgetItem* node);

// Adds a node with its picture and, for databases and tables, the
// placeholder child (with the next level's picture) that gives it an expand
// button before anything is fetched.
QTreeWidgetItem* AddTreeNode(QTreeWidgetItem* parent, const QString& text, TreeImage image,
                             const char* placeholder = nullptr);

// Adds a group node ("Views") under a database node with a node for each of
// its objects.
QTreeWidgetItem* AddObjectGroupNode(QTreeWidgetItem* database, const QString& caption,
                                    uniaccess::Backend::ObjectKind kind,
                                    const platform::StringList& names);

}  // namespace app
