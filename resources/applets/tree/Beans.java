import java.awt.Color;

// The applet's PARAM values read into what the view uses.
public class Beans {
    private Beans() {}

    // "r,g,b" in decimal; the fallback when the text is missing or not three numbers.
    public static Color parseColor(String text, Color fallback) {
        if (text == null) return fallback;
        String[] parts = text.trim().split("\\s*,\\s*");
        if (parts.length != 3) return fallback;
        try {
            int r = clamp(Integer.parseInt(parts[0]));
            int g = clamp(Integer.parseInt(parts[1]));
            int b = clamp(Integer.parseInt(parts[2]));
            return new Color(r, g, b);
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    public static boolean isYes(String text) {
        return text != null && text.trim().equalsIgnoreCase("yes");
    }

    public static boolean isDoubleClick(String text) {
        return text != null && text.trim().equalsIgnoreCase("double");
    }

    public static String orDefault(String text, String fallback) {
        return text == null || text.length() == 0 ? fallback : text;
    }

    private static int clamp(int v) {
        return v < 0 ? 0 : (v > 255 ? 255 : v);
    }
}
