import java.applet.Applet;
import java.awt.BorderLayout;
import java.awt.Button;
import java.awt.Color;
import java.awt.Image;
import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.net.URL;

// The site-map tree applet. PARAMs: datafile (the tree data file beside the page), openfolder,
// closefolder and page (the three images), BACKGROUND and FOREGROUND ("r,g,b"), DISPLAY_BUTTON
// (Yes: links open through a Display button), CLICK (single or double) and TARGET (the frame a
// link opens in).
public class TreeApplet extends Applet {
    private static final long serialVersionUID = 1L;

    final TreeView view = new TreeView();
    final Button display = new Button("Display");
    String target = "";

    public void init() {
        Color background = Beans.parseColor(getParameter("BACKGROUND"), Color.white);
        Color foreground = Beans.parseColor(getParameter("FOREGROUND"), Color.black);
        setBackground(background);
        setLayout(new BorderLayout());
        view.setColors(background, foreground);
        view.doubleClick = Beans.isDoubleClick(getParameter("CLICK"));
        target = Beans.orDefault(getParameter("TARGET"), "");
        view.setImages(image(getParameter("openfolder"), "openfolder.gif"),
                image(getParameter("closefolder"), "closefolder.gif"), image(getParameter("page"), "page.gif"));
        TreeEventHandler handler = new TreeEventHandler();
        view.listener = handler;
        add(view, BorderLayout.CENTER);
        if (Beans.isYes(getParameter("DISPLAY_BUTTON"))) {
            view.openOnSelect = false;
            display.addActionListener(handler);
            add(display, BorderLayout.SOUTH);
        }
        load(getParameter("datafile"));
    }

    Image image(String name, String fallback) {
        return getImage(getDocumentBase(), Beans.orDefault(name, fallback));
    }

    void load(String name) {
        if (name == null || name.length() == 0) {
            view.setMessage("No site map data file is named.");
            return;
        }
        try {
            view.setData(TreeDataManager.load(new URL(getDocumentBase(), name)));
        } catch (Exception e) {
            view.setMessage("The site map data could not be read: " + e.getMessage());
        }
    }

    void show(TreeNode node) {
        if (node == null || node.getUrl().length() == 0) return;
        try {
            URL url = new URL(getDocumentBase(), node.getUrl());
            if (target.length() > 0)
                getAppletContext().showDocument(url, target);
            else
                getAppletContext().showDocument(url);
        } catch (java.net.MalformedURLException e) {
            showStatus("Cannot open " + node.getUrl());
        }
    }

    // Opens the selected row: from the Display button, or from the view when a click opens it.
    class TreeEventHandler implements ActionListener {
        public void actionPerformed(ActionEvent e) {
            show(view.getSelected());
        }
    }
}
