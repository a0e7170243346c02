// The edge drawn around a panel or the progress bar.
final class BevelStyle {
    static final int NONE = 0;
    static final int RAISED = 1;
    static final int LOWERED = 2;

    private BevelStyle() {}
}
