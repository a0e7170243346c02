import java.util.Vector;

// The site map as the data file lists it: rows in pre-order with their depth. The rows are
// hung into a tree as the site-map editor reads them: a row deeper than the one before is its
// child, however many levels deeper it claims to be.
public class TreeData {
    private final Vector<TreeNode> roots = new Vector<TreeNode>();
    private final Vector<TreeNode> rows = new Vector<TreeNode>();
    private TreeNode last;
    private int maxDepth;

    public void addRow(int depth, String url, String title) {
        TreeNode parent = null;
        if (last != null && depth > 0) {
            parent = last;
            while (parent != null && parent.depth >= depth) parent = parent.parent;
        }
        int level = parent == null ? 0 : parent.level + 1;
        TreeNode node = new TreeNode(level, depth, url, title);
        if (parent == null)
            roots.addElement(node);
        else
            parent.add(node);
        rows.addElement(node);
        last = node;
        if (depth > maxDepth) maxDepth = depth;
    }

    public int getRootCount() {
        return roots.size();
    }

    public TreeNode getRoot(int index) {
        return roots.elementAt(index);
    }

    public int getRowCount() {
        return rows.size();
    }

    // The rows in file order with their stored depth's tree level.
    public TreeNode getRow(int index) {
        return rows.elementAt(index);
    }

    public int getMaxDepth() {
        return maxDepth;
    }

    // The rows that show when only open folders show their children, in display order.
    public Vector<TreeNode> visibleRows() {
        Vector<TreeNode> out = new Vector<TreeNode>();
        for (int i = 0; i < roots.size(); ++i) addVisible(roots.elementAt(i), out);
        return out;
    }

    private static void addVisible(TreeNode node, Vector<TreeNode> out) {
        out.addElement(node);
        if (!node.open) return;
        for (int i = 0; i < node.children.size(); ++i) addVisible(node.children.elementAt(i), out);
    }
}
