// A small bar that shows how much of the data file has been read.
import java.awt.Canvas;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.Graphics;

public class ProgressBar extends Canvas {
    private static final long serialVersionUID = 1L;
    private int percent;
    private int bevel = BevelStyle.LOWERED;
    private Color barColor = new Color(0, 0, 128);

    public ProgressBar() { setSize(200, 14); }

    public void setPercent(int p) {
        percent = Math.max(0, Math.min(100, p));
        repaint();
    }

    public void setBevel(int style) { bevel = style; }

    public void setBarColor(Color c) { barColor = c; }

    public Dimension getPreferredSize() { return new Dimension(200, 14); }

    public void paint(Graphics g) {
        Dimension d = getSize();
        g.setColor(getBackground());
        g.fillRect(0, 0, d.width, d.height);
        g.setColor(barColor);
        g.fillRect(2, 2, (d.width - 4) * percent / 100, d.height - 4);
        if (bevel != BevelStyle.NONE) {
            g.setColor(bevel == BevelStyle.RAISED ? Color.white : Color.gray);
            g.drawLine(0, 0, d.width - 1, 0);
            g.drawLine(0, 0, 0, d.height - 1);
            g.setColor(bevel == BevelStyle.RAISED ? Color.gray : Color.white);
            g.drawLine(0, d.height - 1, d.width - 1, d.height - 1);
            g.drawLine(d.width - 1, 0, d.width - 1, d.height - 1);
        }
    }
}
