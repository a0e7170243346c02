// The keyword index applet: a filter field, the list of keywords and, for the chosen keyword,
// the list of its pages; a page opens in the TARGET frame (the same window when empty).
// Parameters: DataFile (the I1 file beside the page), BACKGRND, LABEL_TEXT, LIST_TEXT,
// LIST_BGRND ("r,g,b"), TARGET.
import java.applet.Applet;
import java.awt.BorderLayout;
import java.awt.Button;
import java.awt.Color;
import java.awt.Label;
import java.awt.List;
import java.awt.Panel;
import java.awt.TextField;
import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;
import java.awt.event.ItemEvent;
import java.awt.event.ItemListener;
import java.awt.event.TextEvent;
import java.awt.event.TextListener;
import java.io.InputStream;
import java.net.URL;
import java.util.Observable;
import java.util.Observer;

public class IndexApplet extends Applet implements Runnable {
    private static final long serialVersionUID = 1L;
    private final DataManager data = new DataManager();
    private final TextField filter = new TextField();
    private final List keywordList = new List(10, false);
    private final List pageList = new List(6, false);
    private final Label status = new Label("Loading index...");
    private final ProgressBar progress = new ProgressBar();
    private final Button display = new Button("Display");
    private int[] shownKeywords = new int[0];
    private int[] shownPages = new int[0];
    private String target = "";

    public void init() {
        Color background = colour(getParameter("BACKGRND"), new Color(192, 192, 192));
        Color labelText = colour(getParameter("LABEL_TEXT"), Color.black);
        Color listText = colour(getParameter("LIST_TEXT"), Color.black);
        Color listBackground = colour(getParameter("LIST_BGRND"), Color.white);
        String t = getParameter("TARGET");
        target = t == null ? "" : t.trim();

        setBackground(background);
        setLayout(new BorderLayout(4, 4));
        Panel top = new Panel(new BorderLayout(4, 4));
        top.add(label("Keyword:", labelText, AlignStyle.LEFT), BorderLayout.WEST);
        top.add(filter, BorderLayout.CENTER);
        Panel bottom = new Panel(new BorderLayout(4, 4));
        bottom.add(label("Pages:", labelText, AlignStyle.LEFT), BorderLayout.NORTH);
        bottom.add(pageList, BorderLayout.CENTER);
        Panel buttons = new Panel(new BorderLayout(4, 4));
        buttons.add(status, BorderLayout.CENTER);
        buttons.add(progress, BorderLayout.SOUTH);
        buttons.add(display, BorderLayout.EAST);
        bottom.add(buttons, BorderLayout.SOUTH);
        add(top, BorderLayout.NORTH);
        add(keywordList, BorderLayout.CENTER);
        add(bottom, BorderLayout.SOUTH);
        for (java.awt.Component c : new java.awt.Component[] {filter, keywordList, pageList}) {
            c.setForeground(listText);
            c.setBackground(listBackground);
        }
        status.setForeground(labelText);

        keywordList.addItemListener(new TopicSelectListener());
        pageList.addActionListener(new ListListener());
        display.addActionListener(new DisplayButtonListener());
        data.addObserver(new ProgressListener());
        filter.addTextListener(new TextListener() {
            public void textValueChanged(TextEvent e) {
                showKeywords(filter.getText());
            }
        });
        new Thread(this).start();
    }

    // Reads the data file off the event thread.
    public void run() {
        String name = getParameter("DataFile");
        try {
            if (name == null || name.length() == 0) throw new java.io.IOException("no DataFile parameter");
            InputStream in = new URL(getDocumentBase(), name.replace(" ", "%20")).openStream();
            try {
                data.read(in);
            } finally {
                in.close();
            }
            status.setText(data.getKeywordCount() + " keywords");
            progress.setVisible(false);
            showKeywords("");
        } catch (Exception e) {
            status.setText("The index data could not be read.");
        }
        validate();
    }

    private static Label label(String text, Color colour, int align) {
        Label l = new Label(text, align == AlignStyle.CENTER ? Label.CENTER
                : align == AlignStyle.RIGHT ? Label.RIGHT : Label.LEFT);
        l.setForeground(colour);
        return l;
    }

    // "r,g,b" as a colour; the fallback for anything else.
    static Color colour(String text, Color fallback) {
        if (text == null) return fallback;
        String[] parts = text.trim().split("\\s*,\\s*");
        if (parts.length != 3) return fallback;
        try {
            int r = Integer.parseInt(parts[0]), g = Integer.parseInt(parts[1]), b = Integer.parseInt(parts[2]);
            return new Color(Math.max(0, Math.min(255, r)), Math.max(0, Math.min(255, g)), Math.max(0, Math.min(255, b)));
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    // Lists the keywords that start with the filter text (ASCII case ignored).
    void showKeywords(String prefix) {
        String p = prefix.trim().toLowerCase();
        keywordList.removeAll();
        int[] shown = new int[data.getKeywordCount()];
        int n = 0;
        for (int i = 0; i < data.getKeywordCount(); i++) {
            String k = data.getKeyword(i);
            if (p.length() == 0 || k.toLowerCase().startsWith(p)) {
                keywordList.add(k);
                shown[n++] = i;
            }
        }
        shownKeywords = new int[n];
        System.arraycopy(shown, 0, shownKeywords, 0, n);
        pageList.removeAll();
        shownPages = new int[0];
    }

    void showPages(int keyword) {
        pageList.removeAll();
        int[] numbers = data.getKeywordUrls(keyword);
        shownPages = numbers;
        for (int i = 0; i < numbers.length; i++) {
            String title = data.getTitle(numbers[i]);
            pageList.add(title.length() > 0 ? title : data.getUrl(numbers[i]));
        }
    }

    void openPage(int shownIndex) {
        if (shownIndex < 0 || shownIndex >= shownPages.length) return;
        try {
            URL url = new URL(getDocumentBase(), data.getUrl(shownPages[shownIndex]));
            if (target.length() == 0) getAppletContext().showDocument(url);
            else getAppletContext().showDocument(url, target);
        } catch (java.net.MalformedURLException e) {
            status.setText("Bad page address.");
        }
    }

    class TopicSelectListener implements ItemListener {
        public void itemStateChanged(ItemEvent e) {
            int i = keywordList.getSelectedIndex();
            if (i >= 0 && i < shownKeywords.length) showPages(shownKeywords[i]);
        }
    }

    class ListListener implements ActionListener {
        public void actionPerformed(ActionEvent e) {
            openPage(pageList.getSelectedIndex());
        }
    }

    class DisplayButtonListener implements ActionListener {
        public void actionPerformed(ActionEvent e) {
            openPage(pageList.getSelectedIndex());
        }
    }

    class ProgressListener implements Observer {
        public void update(Observable o, Object percent) {
            progress.setPercent(((Integer) percent).intValue());
        }
    }
}
