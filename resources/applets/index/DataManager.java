// Reads the keyword index data file (type "I1"): a 52-byte header, the keyword records (short
// front-coded text, a count byte, that many variable-length URL numbers), then the URL records
// (long front-coded URL, title). Texts are UTF-8. No AWT here, so it runs under plain java.
import java.io.ByteArrayOutputStream;
import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.Observable;

public class DataManager extends Observable {
    private String[] keywords = new String[0];
    private int[][] keywordUrls = new int[0][];
    private String[] urls = new String[0];
    private String[] titles = new String[0];

    public int getKeywordCount() { return keywords.length; }
    public String getKeyword(int i) { return keywords[i]; }
    public int[] getKeywordUrls(int i) { return keywordUrls[i]; }
    public int getUrlCount() { return urls.length; }
    public String getUrl(int i) { return urls[i]; }
    public String getTitle(int i) { return titles[i]; }

    // Parses the whole stream; observers get the percentage read as an Integer.
    public void read(InputStream stream) throws IOException {
        DataInputStream in = new DataInputStream(stream);
        byte[] header = new byte[52];
        in.readFully(header);
        if (header[0] != 'V' || header[1] != 'e' || header[2] != 'm' || header[3] != 'o' || header[4] != 'I'
                || header[5] != '1')
            throw new IOException("not a keyword index data file");
        int keywordCount = u32(header, 32);
        int urlCount = u32(header, 36);
        if (keywordCount < 0 || urlCount < 0) throw new IOException("bad record counts");
        int total = Math.max(1, keywordCount + urlCount);
        String[] k = new String[keywordCount];
        int[][] ku = new int[keywordCount][];
        byte[] previous = new byte[0];
        int lastReport = -1;
        for (int i = 0; i < keywordCount; i++) {
            int first = in.readUnsignedByte();
            int shared = 0;
            ByteArrayOutputStream text = new ByteArrayOutputStream();
            if (first >= 1 && first <= 25) {
                shared = first;
            } else if (first != 0) {
                text.write(first);
            }
            if (first != 0 || shared > 0) readZeroEnded(in, text);
            previous = joinPrefix(previous, shared, text.toByteArray());
            k[i] = new String(previous, "UTF-8");
            int c = in.readUnsignedByte();
            int[] numbers = new int[c];
            for (int j = 0; j < c; j++) {
                numbers[j] = readVarInt(in);
                if (numbers[j] < 0 || numbers[j] >= urlCount) throw new IOException("URL number out of range");
            }
            ku[i] = numbers;
            lastReport = report(i + 1, total, lastReport);
        }
        String[] u = new String[urlCount];
        String[] t = new String[urlCount];
        previous = new byte[0];
        for (int i = 0; i < urlCount; i++) {
            int shared = in.readUnsignedByte();
            ByteArrayOutputStream text = new ByteArrayOutputStream();
            readZeroEnded(in, text);
            previous = joinPrefix(previous, shared, text.toByteArray());
            u[i] = new String(previous, "UTF-8");
            ByteArrayOutputStream title = new ByteArrayOutputStream();
            readZeroEnded(in, title);
            t[i] = new String(title.toByteArray(), "UTF-8");
            lastReport = report(keywordCount + i + 1, total, lastReport);
        }
        keywords = k;
        keywordUrls = ku;
        urls = u;
        titles = t;
    }

    private int report(int done, int total, int lastReport) {
        int percent = (int) ((long) done * 100 / total);
        if (percent != lastReport) {
            setChanged();
            notifyObservers(Integer.valueOf(percent));
        }
        return percent;
    }

    private static int u32(byte[] b, int at) {
        return ((b[at] & 0xFF) << 24) | ((b[at + 1] & 0xFF) << 16) | ((b[at + 2] & 0xFF) << 8) | (b[at + 3] & 0xFF);
    }

    private static void readZeroEnded(DataInputStream in, ByteArrayOutputStream out) throws IOException {
        for (int b = in.readUnsignedByte(); b != 0; b = in.readUnsignedByte()) out.write(b);
    }

    private static byte[] joinPrefix(byte[] previous, int shared, byte[] rest) throws IOException {
        if (shared > previous.length) throw new IOException("shared prefix longer than the previous text");
        byte[] all = new byte[shared + rest.length];
        System.arraycopy(previous, 0, all, 0, shared);
        System.arraycopy(rest, 0, all, shared, rest.length);
        return all;
    }

    private static int readVarInt(DataInputStream in) throws IOException {
        long value = 0;
        for (int n = 0; n < 5; n++) {
            int b = in.readUnsignedByte();
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return value > Integer.MAX_VALUE ? -1 : (int) value;
        }
        throw new IOException("variable-length number too long");
    }
}
