import java.util.Vector;

// One row of the site map: a folder (no URL, or a page with rows below it) or a page.
public class TreeNode {
    final int level;  // place in the tree, 0 for a root
    final int depth;  // depth as the data file gives it
    final String url;
    final String title;
    final Vector<TreeNode> children = new Vector<TreeNode>();
    TreeNode parent;
    boolean open;

    TreeNode(int level, int depth, String url, String title) {
        this.level = level;
        this.depth = depth;
        this.url = url;
        this.title = title;
    }

    public int getLevel() {
        return level;
    }

    public String getUrl() {
        return url;
    }

    public String getTitle() {
        return title;
    }

    public boolean hasChildren() {
        return !children.isEmpty();
    }

    public boolean isFolder() {
        return hasChildren() || url.length() == 0;
    }

    public int getChildCount() {
        return children.size();
    }

    public TreeNode getChild(int index) {
        return children.elementAt(index);
    }

    public TreeNode getParent() {
        return parent;
    }

    public boolean isOpen() {
        return open;
    }

    public void setOpen(boolean open) {
        this.open = open;
    }

    void add(TreeNode child) {
        child.parent = this;
        children.addElement(child);
    }
}
