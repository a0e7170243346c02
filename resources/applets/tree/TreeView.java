import java.awt.BorderLayout;
import java.awt.Canvas;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics;
import java.awt.Image;
import java.awt.Panel;
import java.awt.Scrollbar;
import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.awt.event.AdjustmentEvent;
import java.awt.event.AdjustmentListener;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.util.Vector;

// The tree drawn as indented rows with folder and page images and a vertical scroll bar.
// Clicking a folder opens or closes it; clicking a page (or a folder with a URL) selects it and,
// unless links open through the display button, opens it.
public class TreeView extends Panel {
    private static final long serialVersionUID = 1L;
    static final int ROW_HEIGHT = 18;
    static final int INDENT = 16;
    static final int IMAGE_SIZE = 16;

    final Scrollbar scrollbar = new Scrollbar(Scrollbar.VERTICAL);
    TreeData data = new TreeData();
    Vector<TreeNode> rows = new Vector<TreeNode>();
    TreeNode selected;
    Image openImage, closedImage, pageImage;
    Color background = Color.white, foreground = Color.black;
    boolean doubleClick;
    boolean openOnSelect = true;
    ActionListener listener;  // told when the selected row is to be opened
    String message;
    int top;

    final Canvas canvas = new Canvas() {
        private static final long serialVersionUID = 1L;

        public void paint(Graphics g) {
            paintRows(g, getSize());
        }

        public void update(Graphics g) {
            paint(g);
        }
    };

    public TreeView() {
        setLayout(new BorderLayout());
        add(canvas, BorderLayout.CENTER);
        add(scrollbar, BorderLayout.EAST);
        scrollbar.addAdjustmentListener(new ScrollbarListener());
        canvas.addMouseListener(new MouseAdapter() {
            public void mouseClicked(MouseEvent e) {
                clicked(e.getY() / ROW_HEIGHT + top, e.getClickCount());
            }
        });
    }

    void setData(TreeData data) {
        this.data = data;
        message = null;
        for (int i = 0; i < data.getRootCount(); ++i) data.getRoot(i).setOpen(true);
        refresh();
    }

    void setMessage(String text) {
        message = text;
        canvas.repaint();
    }

    void setColors(Color background, Color foreground) {
        this.background = background;
        this.foreground = foreground;
        canvas.setBackground(background);
    }

    void setImages(Image open, Image closed, Image page) {
        openImage = open;
        closedImage = closed;
        pageImage = page;
    }

    TreeNode getSelected() {
        return selected;
    }

    void refresh() {
        rows = data.visibleRows();
        int visible = Math.max(1, canvas.getSize().height / ROW_HEIGHT);
        int max = Math.max(0, rows.size() - visible);
        if (top > max) top = max;
        scrollbar.setValues(top, visible, 0, Math.max(visible, rows.size()));
        canvas.repaint();
    }

    void clicked(int index, int clicks) {
        if (index < 0 || index >= rows.size()) return;
        TreeNode node = rows.elementAt(index);
        selected = node;
        if (clicks >= (doubleClick ? 2 : 1)) {
            if (node.hasChildren()) node.setOpen(!node.isOpen());
            if (node.getUrl().length() > 0 && openOnSelect && listener != null)
                listener.actionPerformed(new ActionEvent(this, ActionEvent.ACTION_PERFORMED, node.getUrl()));
        }
        refresh();
    }

    void paintRows(Graphics g, Dimension size) {
        g.setColor(background);
        g.fillRect(0, 0, size.width, size.height);
        g.setColor(foreground);
        g.setFont(new Font("SansSerif", Font.PLAIN, 12));
        FontMetrics fm = g.getFontMetrics();
        if (message != null) {
            g.drawString(message, 4, fm.getAscent() + 4);
            return;
        }
        for (int i = top, y = 0; i < rows.size() && y < size.height; ++i, y += ROW_HEIGHT) {
            TreeNode node = rows.elementAt(i);
            int x = 4 + node.getLevel() * INDENT;
            Image image = node.isFolder() ? (node.isOpen() ? openImage : closedImage) : pageImage;
            if (image != null) g.drawImage(image, x, y + 1, IMAGE_SIZE, IMAGE_SIZE, this);
            String text = node.getTitle().length() > 0 ? node.getTitle() : node.getUrl();
            int tx = x + IMAGE_SIZE + 4;
            int ty = y + (ROW_HEIGHT + fm.getAscent() - fm.getDescent()) / 2;
            if (node == selected) {
                g.fillRect(tx - 2, y + 1, fm.stringWidth(text) + 4, ROW_HEIGHT - 2);
                g.setColor(background);
                g.drawString(text, tx, ty);
                g.setColor(foreground);
            } else {
                g.drawString(text, tx, ty);
            }
        }
    }

    class ScrollbarListener implements AdjustmentListener {
        public void adjustmentValueChanged(AdjustmentEvent e) {
            top = e.getValue();
            canvas.repaint();
        }
    }
}
