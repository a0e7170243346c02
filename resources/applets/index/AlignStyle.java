// Horizontal placement of a label's text. Plain constants: an enum would add a class file.
final class AlignStyle {
    static final int LEFT = 0;
    static final int CENTER = 1;
    static final int RIGHT = 2;

    private AlignStyle() {}
}
